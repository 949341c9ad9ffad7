10 V = 0 : W = 0
20 MEM[1:2] = 77
30 MEM[2:1] = 88
40 ASM	mov	dptr,#h'0102
50 ASM	movx	a,@dptr
60 ASM	mov	dptr,#v
70 ASM	movx	@dptr,a
80 ASM	mov	dptr,#h'0201
90 ASM	movx	a,@dptr
100 ASM	mov	dptr,#w
110 ASM	movx	@dptr,a
120 PRINT V, W
130 MEM[0:255] = 1
140 ASM	mov	dptr,#255
150 ASM	movx	a,@dptr
160 ASM	mov	dptr,#V
170 ASM	movx	@dptr,a
180 PRINT V
190 ASM	mov	dptr,#h'0102
200 ASM	mov	a,#33
210 ASM	movx	@dptr,a
220 PRINT MEM[1:2], MEM[2:1], MEM[0:255]
230 H = 1 : L = 2
240 MEM[H:L] = MEM[H:L] + 1
250 PRINT MEM[H:L], MEM[H * 2 : L - 1]
260 REM the data segment holds L, H, W, V from address 0 on
270 PRINT MEM[0:0], MEM[0:1], MEM[0:2], MEM[0:3]
