10 REM Timer 0 counts the machine cycles from the statement that starts it
20 REM to the one that stops it, around DELAY[0], DELAY[1] and DELAY[3].
30 TMOD = TMOD AND 240 OR 1
40 TH0 = 0 : TL0 = 0 : TCON = TCON OR 16 : DELAY[0] : TCON = TCON AND 239
50 PRINT TH0, TL0
60 TH0 = 0 : TL0 = 0 : TCON = TCON OR 16 : DELAY[1] : TCON = TCON AND 239
70 PRINT TH0, TL0
80 TH0 = 0 : TL0 = 0 : TCON = TCON OR 16 : DELAY[3] : TCON = TCON AND 239
90 PRINT TH0, TL0
