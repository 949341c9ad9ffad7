10 A = 8 : D = 3 : E = 12 : F = 3 : G = 2 : H = 5
20 REM A OR (D XOR (E AND (F + (G * H))))
30 PRINT A OR D XOR E AND F + G * H
40 REM (-A) MOD D, (A - D) - E, (A / D) * E, (A MOD D) * H, (A - D) + E
50 PRINT -A MOD D, A - D - E, A / D * E, A MOD D * H, A - D + E
60 PRINT A - -D, -A + D, (A OR D) XOR E, ((A))
