10 REM loops left by a GOTO keep their limits on the stack
20 C = 0 : K = 0
30 FOR I = 1 TO 5
40 IF (I = 3) THEN 70
50 C = C + I
60 NEXT I
70 PRINT C, I, SP
80 K = K + 1
90 IF (K < 4) THEN 30
100 REM a subroutine whose loop ends before its RETURN
110 GOSUB 300
120 GOSUB 300
130 PRINT C, J, SP
140 REM a loop after the ones left open, with a limit in a variable
150 S = 0 : N = 9
160 FOR I = 1 TO N
170 S = S + I
180 NEXT I
190 PRINT S, I, SP
200 REM a GOSUB in a loop, the subroutine running straight to its RETURN
210 FOR I = 1 TO 4
220 GOSUB 400
230 NEXT I
240 PRINT D, E, SP
250 GOTO 500
300 FOR J = 1 TO 3
310 C = C + J
320 NEXT J
330 RETURN
400 D = D + I : E = D
410 RETURN
500 REM two variables added, the result in the first
510 A = 7 : B = 9
520 A = A + B : B = B + A : A = A XOR B : B = A AND B
530 PRINT A, B
