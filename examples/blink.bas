10 REM Blinks an LED on port 1, bit 0 (pin P1.0): on for half a second,
20 REM off for half a second, for ever. DELAY[n] comes from delay.asm and
30 REM waits n milliseconds; it takes 0 to 255, so half a second is two calls.
40 REM For a real board: quillet-run --hardware builds blink.ihx.
50 P1 = P1 XOR 1
60 DELAY[250] : DELAY[250]
70 GOTO 50
