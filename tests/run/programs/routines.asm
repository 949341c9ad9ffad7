;; Routines for the routine-call tests, spelled in lower case.

; A = 2 * A
twice:
	add	a,acc
	ret

; A = 7, whatever the caller passed.
seven:
	mov	a,#7
	ret

; Sends a '*'.
star:
	lcall	title
	.db	42
	.db	0
	ret

; Prints A as a number.
show:
	ljmp	print

; A call counter in a data byte of the library's own.
	.memory
tick_count:	.rs	1
	.code

; Sets the counter to A.
setcnt:
	mov	dptr,#tick_count
	movx	@dptr,a
	ret

; Counts a call; A = the new count.
tick:
	mov	dptr,#tick_count
	movx	a,@dptr
	inc	a
	movx	@dptr,a
	ret
