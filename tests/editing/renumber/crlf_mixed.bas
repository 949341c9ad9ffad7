10 REM goto 20 stays
20 a = 1 25 B1 = 2
30 Goto
   50
40	if (a > 1) then	60
50 TITLE Go to 40; : gosub 70
60 ASM	mov	a,#40
70 PRINT 40, a : RETURN
80 GOTO 10
