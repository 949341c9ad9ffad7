10 REM Reads numbers up to a 0 and prints each with the running total,
20 REM then the count, the sum and the average. Run it on the simulator:
30 REM     quillet-run examples/sum.bas -i examples/sum.in
40 REM Values are bytes: a sum above 255 wraps around modulo 256.
50 TITLE Numbers and running totals
60 TITLE No. Value Total
70 N = 0 : S = 0
80 READ X
90 IF (X = 0) THEN 130
100 N = N + 1 : S = S + X
110 PRINT N, X, S
120 GOTO 80
130 TITLE Count, sum, average
140 IF (N = 0) THEN 170
150 PRINT N, S, S / N
160 GOTO 180
170 PRINT 0, 0, 0
180 END
