10 ASM	mov	a,#42
20 ASM	lcall	print
30 ASM	MOV	A,#7 ; a comment : PRINT 1
40 ASM	Lcall	Print
50 ASM	sjmp	Over
60 PRINT 99
70 ASM OVER:
80 P1 = 255 : ASM	cpl	P1.0
90 ASM	sjmp	$+2
100 PRINT p1
110 ASM	mov	a,#1
120 ASM	setb	Acc.7
130 ASM	mov	dptr,#Result
140 ASM	movx	@dptr,a
150 PRINT result
