10 REM A multiplication table: nested FOR loops and a subroutine.
20 REM END only marks the end and does not stop the program, so line 80
30 REM jumps over the subroutine to the last line, and the program stops
40 REM by running off its end.
50 TITLE Times table
60 FOR R = 1 TO 5
70 GOSUB 100 : NEXT R
80 GOTO 200
100 REM Prints row R: R * 1 up to R * 5, then ends the line.
110 FOR C = 1 TO 5
120 PRINT R * C;
130 NEXT C
140 TITLE
150 RETURN
200 END
