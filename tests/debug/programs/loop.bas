10 REM count to three
20 S = 0
30 FOR I = 1 TO 3
40 S = S + I
50 NEXT I
60 PRINT S
70 GOTO 70
