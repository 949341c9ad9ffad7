10 REM the DAP client test: loop, nested GOSUB, output, memory
20 X = 5 : Y = 0
30 FOR I = 1 TO 3
40 GOSUB 100
50 NEXT I
55 REM the loop has ended
60 PRINT X, Y
70 MEM[1:2] = 7 : P1 = 9
80 GOTO 200
100 Y = Y + I
110 GOSUB 150
120 RETURN
150 X = X + 1
160 RETURN
200 END
