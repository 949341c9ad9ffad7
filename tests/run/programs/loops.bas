10 REM FOR I = 1 TO 10 runs ten times and leaves I = 11
20 C = 0
30 FOR I = 1 TO 10
40 C = C + 1
50 NEXT I
60 PRINT C, I
70 C = 0
80 FOR I = 10 TO 5
90 C = C + 1
100 NEXT I
110 PRINT C, I
120 REM 0 TO 255: H counts the wraps of C
130 C = 0 : H = 0
140 FOR I = 0 TO 255
150 C = C + 1
160 IF (C = 0) THEN 180
170 GOTO 190
180 H = H + 1
190 NEXT I
200 PRINT H, C, I
210 C = 0
220 FOR I = 5 TO 5 : C = C + 1 : NEXT I
230 PRINT C, I
240 C = 0
250 FOR I = 255 TO 255 : C = C + 1 : NEXT I
260 PRINT C, I
270 REM a loop holding two loops one after the other
280 FOR I = 1 TO 2
290 FOR J = 1 TO 3 : PRINT I * 10 + J; : NEXT J
300 FOR K = 7 TO 8 : PRINT K; : NEXT K
310 NEXT I
320 PRINT I, J, K
330 REM the start is stored first, then the limit is taken once
340 C = 0 : N = 3
350 FOR I = 5 TO I + N
360 N = 100 : C = C + 1
370 NEXT I
380 PRINT C, I
390 REM each open loop keeps its limit on the stack
400 FOR I = 1 TO 2 : FOR J = 1 TO 2 : FOR K = 1 TO 2 : PRINT SP; : NEXT K : NEXT J : NEXT I
410 PRINT SP
