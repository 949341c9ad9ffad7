; Quillet simulator runtime: ends a run on the s51 simulator.
;
; Name it with -l before the serial runtime: it then follows the program's
; code directly, so a program that runs off its last line comes here. It
; waits until the UART has sent the last byte (the simulator drops a byte
; still being sent when it stops), then writes 's' to the simulator's command
; port at external address h'ffff (s51 -I if=xram[0xffff]), which stops the
; simulation. Uses A and DPTR.

sim_end:
	jnb	TI,sim_end
	mov	dptr,#h'ffff
	mov	a,#115
	movx	@dptr,a
sim_idle:
	sjmp	sim_idle
