10 REM arithmetic is on bytes, modulo 256
20 X = 5
30 Y = 7
40 PRINT X - Y, -1, 200 / 3, 200 MOD 3, 16 * 32
50 PRINT 255 + 1, 200 + 100, 0 - 255, 17 * 15, 255 * 255
60 PRINT 12 AND 10, 12 XOR 10, 12 OR 10, 255 / 255, 5 / 9, 5 MOD 9
70 PRINT - - X, -X, X - -Y, -0, 0 - 1 - 1
80 PRINT (X + Y) * 2, X + Y * 2, (200)
90 Z = X * Y + 1 : PRINT Z
