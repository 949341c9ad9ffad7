10 SETCNT[5]
20 TICK[] : tick[]
30 X = Tick[]
40 PRINT X
50 PRINT TWICE[21], Twice[Seven[]], twice[TWICE[TWICE[1]]]
60 Y = 100 + TWICE[5] * 2
70 PRINT Y, TWICE[SEVEN[] + twice[3]]
80 STAR[] : Star[] : SHOW[TWICE[2] + 1] : PRINT tick[]
90 PRINT 1 + TWICE[TWICE[3] + TWICE[4]] * 3, 200 - TWICE[10] - TWICE[TWICE[5]]
