10 A = K + D * 2
20 X = A - 2 * K
30 P1 = -X AND 15
40 Acc = b OR A XOR 3 MOD 7 / 2
50 A = - - A : D = A - -D
60 X = 300 + 65535 + 65536 + 007
