; Quillet serial runtime: basint, print, read and title on the 8051's own
; UART, in mode 1 at 9600 baud (timer 1 as baud-rate generator, 11.0592 MHz
; crystal, no parity, 8 data bits, 1 stop bit).
;
; The routines use only A, B, DPTR, PSW and the stack, and return with the
; stack as they found it. They keep no data of their own.
;
;   basint  sets up the UART and timer 1 (timer 0's mode bits are kept).
;   print   sends the byte in A as an unsigned decimal number, 0 to 255,
;           without leading zeros, followed by one blank.
;   read    returns in A a number typed on the serial line:
;           - characters before the first digit are skipped, but a '-'
;             among them negates the result (-1 gives 255);
;           - the number ends at a CR, LF, blank, tab or comma after its
;             first digit; that character is consumed;
;           - any other character inside the number is ignored;
;           - the value wraps around modulo 256 (300 gives 44).
;           Nothing is echoed.
;   title   sends the zero-terminated text stored right behind its call and
;           resumes behind the zero.
;
; This text follows the program's code, so a program that runs off its last
; line lands on the first instruction below and waits there for a reset.

serial_idle:
	sjmp	serial_idle

basint:
	mov	SCON,#h'50	; mode 1, receiver on
	anl	TMOD,#h'0f	; timer 1: 8-bit auto-reload
	orl	TMOD,#h'20
	anl	PCON,#h'7f	; SMOD = 0
	mov	TH1,#h'fd	; 11.0592 MHz / 12 / 32 / 3 = 9600 baud
	mov	TL1,#h'fd
	setb	TR1
	setb	TI		; transmitter idle: the first byte need not wait
	ret

print:
	mov	b,#100
	div	ab		; A = hundreds, B = the rest
	jz	print_below_100
	lcall	print_digit
	mov	a,b
	mov	b,#10
	div	ab		; A = tens, B = units
	sjmp	print_tens	; after a hundreds digit the tens always show
print_below_100:
	mov	a,b
	mov	b,#10
	div	ab		; A = tens, B = units
	jz	print_units
print_tens:
	lcall	print_digit
print_units:
	mov	a,b
	lcall	print_digit
	mov	a,#32
	sjmp	serial_put

; Sends the digit in A; keeps B and DPTR.
print_digit:
	add	a,#48

; Sends the byte in A once the previous one has left; keeps B and DPTR.
serial_put:
	jnb	TI,serial_put
	clr	TI
	mov	SBUF,a
	ret

; Waits for the next received byte and returns it in A; keeps B and DPTR.
serial_get:
	jnb	RI,serial_get
	clr	RI
	mov	a,SBUF
	ret

read:
	clr	F0		; F0: a minus sign came before the number
read_skip:
	lcall	serial_get
	cjne	a,#45,read_first
	setb	F0
	sjmp	read_skip
read_first:
	add	a,#208		; '0' to '9' become 0 to 9
	cjne	a,#10,read_first_test
read_first_test:
	jnc	read_skip	; carry clear: not a digit
	mov	dpl,a		; DPL holds the value so far
read_next:
	lcall	serial_get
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
	jnc	read_next	; not a digit: ignored
	xch	a,dpl		; A = value so far, DPL = the new digit
	mov	b,#10
	mul	ab		; value * 10 modulo 256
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
	pop	dph		; the return address is the text's first byte
	pop	dpl
title_next:
	clr	a
	movc	a,@a+dptr
	inc	dptr
	jz	title_done
	lcall	serial_put
	sjmp	title_next
title_done:
	jmp	@a+dptr		; A = 0: go on behind the zero
