; DELAY[n] waits about n milliseconds on an 8051 with an 11.0592 MHz crystal
; (one machine cycle is 12 clocks, about 1.085 us): each millisecond takes
; 921 machine cycles, 0.9993 ms. DELAY[0] returns at once. Uses A and R5 to
; R7, which the compiled program never keeps anything in.

DELAY:
	jz	delay_done	; 2 cycles
	mov	r7,a		; 1: milliseconds left
delay_ms:
	mov	r6,#2		; 1: two halves of a millisecond
delay_half:
	mov	r5,#228		; 1
delay_spin:
	djnz	r5,delay_spin	; 2 x 228
	djnz	r6,delay_half	; 2: a half is 1 + 456 + 2 = 459 cycles
	djnz	r7,delay_ms	; 2: a millisecond is 1 + 2 x 459 + 2 = 921
delay_done:
	ret			; 2
