: A = 1 : PRINT A
10 A = 1 20 K = 2
30 A =
5
