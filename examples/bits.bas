10 REM Calls an assembly routine with an argument and uses its result:
20 REM BITS[n], in bits_lib.asm, returns the number of bits set in n.
30 TITLE n, bits set, bits clear
40 FOR I = 0 TO 7
50 N = I * 37
60 PRINT N, BITS[N], 8 - BITS[N]
70 NEXT I
