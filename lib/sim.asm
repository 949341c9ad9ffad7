; Quillet simulator runtime: ends a run on the s51 simulator.
;
; Name it with -l before the serial runtime: it then follows the program's
; code directly, so a program that runs off its last line comes here. It
; waits until the UART has sent the last byte (the simulator drops a byte
; still being sent when it stops), then enters its idle loop, where the
; runner's breakpoint ends the run: an address that no BASIC statement can
; write or jump to, so nothing else ends a run as a success. Uses only TI.

sim_end:
	jnb	TI,sim_end
sim_idle:
	sjmp	sim_idle
