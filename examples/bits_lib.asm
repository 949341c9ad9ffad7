; BITS[n] returns how many of the eight bits of n are set: the argument
; arrives in A and the result goes back in A. Uses B and R7.

BITS:
	mov	b,#0		; bits counted so far
	mov	r7,#8
bits_next:
	rlc	a		; the top bit goes into the carry
	jnc	bits_clear
	inc	b
bits_clear:
	djnz	r7,bits_next
	mov	a,b
	ret
