; OUT for the demo program: reports the byte it is given in A on the serial
; line, as "-> " and the number, then a new line. Uses the serial runtime's
; title and print routines, so it is named after the runtime libraries.

OUT:
	push	acc		; title uses A
	lcall	title
	.db	45
	.db	62
	.db	32
	.db	0
	pop	acc
	lcall	print
	lcall	title
	.db	10
	.db	13
	.db	0
	ret
