10 X = 42 : Y = 7 : H = 0
20 REM H = the high byte of the entry address
30 ASM	mov	dptr,#start
40 ASM	mov	a,dph
50 ASM	mov	dptr,#h
60 ASM	movx	@dptr,a
70 PRINT H, MEM[32:0], MEM[32:1], MEM[32:2]
