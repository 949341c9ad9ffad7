10 REM Reads two numbers typed at the terminal and shows what the byte
20 REM arithmetic makes of them: every result is taken modulo 256, and IF
30 REM compares bytes as signed numbers (-128 to 127), so 200 is below 100.
40 REM A pair whose second number is 0 ends the program.
50 TITLE x+y x-y x*y x/y x mod y
60 READ X, Y
70 IF (Y = 0) THEN 140
80 PRINT X + Y, X - Y, X * Y, X / Y, X MOD Y
90 IF (X > Y) THEN 120
100 TITLE x is not greater than y, read as signed bytes
110 GOTO 60
120 TITLE x is greater than y
130 GOTO 60
140 TITLE Bye
150 END
