10 REM names that the assembler knows as registers or bits (TI and RI drive the UART)
20 A = 1 : C = 2 : R0 = 3 : TI = 4 : RI = 5 : F0 = 6 : Dptr = 7 : AB = 8 : PC = 9 : EA = 10 : NOP = 11 : Cy = 12
30 PRINT a, c, r0, ti, ri, f0, DPTR, ab, pc, ea, nop, CY
40 Cnt = 1 : CNT = CNT + 1 : cnt = cnt * 10 : PRINT Cnt, cNT
50 X1 = 1 : x2 = 2 : PRINT x1 + X2
60 REM the data segment holds x2, X1, Cnt, Cy, NOP, ... TI, R0, C, A from address 0 on
70 PRINT MEM[0:0], MEM[0:1], MEM[0:2], MEM[0:3], MEM[0:11], MEM[0:14]
