; Test runtime: basint, print, read and title through the s51 simulator's
; command port at external address h'ffff (s51 -I if=xram[0xffff],in=...,
; out=...) instead of the UART, so that a run's cycles are its program's own
; and not the serial line's. print, read and title behave as the serial
; runtime's do; a run that falls off the program's end stops the simulation.

sim_end:
	mov	dptr,#h'ffff
	mov	a,#115
	movx	@dptr,a
sim_idle:
	sjmp	sim_idle

basint:
	ret

print:
	mov	b,#100
	div	ab
	jz	print_below_100
	lcall	print_digit
	mov	a,b
	mov	b,#10
	div	ab
	sjmp	print_tens
print_below_100:
	mov	a,b
	mov	b,#10
	div	ab
	jz	print_units
print_tens:
	lcall	print_digit
print_units:
	mov	a,b
	lcall	print_digit
	mov	a,#32
	sjmp	port_put

print_digit:
	add	a,#48

; Writes the byte in A to the output file; keeps B and DPTR.
port_put:
	push	dph
	push	dpl
	push	acc
	mov	dptr,#h'ffff
	mov	a,#119
	movx	@dptr,a
	pop	acc
	movx	@dptr,a
	pop	dpl
	pop	dph
	ret

; The next byte of the input file in A; keeps B and DPTR.
port_get:
	push	dph
	push	dpl
	mov	dptr,#h'ffff
	mov	a,#114
	movx	@dptr,a
	movx	a,@dptr
	pop	dpl
	pop	dph
	ret

read:
	clr	F0
read_skip:
	lcall	port_get
	cjne	a,#45,read_first
	setb	F0
	sjmp	read_skip
read_first:
	add	a,#208
	cjne	a,#10,read_first_test
read_first_test:
	jnc	read_skip
	mov	dpl,a
read_next:
	lcall	port_get
	cjne	a,#13,read_not_cr
	sjmp	read_end
read_not_cr:
	cjne	a,#10,read_not_lf
	sjmp	read_end
read_not_lf:
	cjne	a,#32,read_not_blank
	sjmp	read_end
read_not_blank:
	cjne	a,#9,read_not_tab
	sjmp	read_end
read_not_tab:
	cjne	a,#44,read_digit
	sjmp	read_end
read_digit:
	add	a,#208
	cjne	a,#10,read_digit_test
read_digit_test:
	jnc	read_next
	xch	a,dpl
	mov	b,#10
	mul	ab
	add	a,dpl
	mov	dpl,a
	sjmp	read_next
read_end:
	mov	a,dpl
	jnb	F0,read_done
	cpl	a
	inc	a
read_done:
	ret

title:
	pop	dph
	pop	dpl
title_next:
	clr	a
	movc	a,@a+dptr
	inc	dptr
	jz	title_done
	lcall	port_put
	sjmp	title_next
title_done:
	jmp	@a+dptr
