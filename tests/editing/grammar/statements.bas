REM SYNTAX TEST "source.quillet" "line numbers, keywords, jumps, registers, routine calls"
10 FOR I = 1 TO 10 : P1 = I : NEXT I
REM <-- entity.name.label.line-number.quillet
REM^^^ keyword.control.quillet
REM    ^ variable.other.quillet
REM      ^ keyword.operator.comparison.quillet
REM        ^ constant.numeric.decimal.quillet
REM          ^^ keyword.control.quillet
REM                ^ punctuation.separator.statement.quillet
REM                  ^^ variable.language.register.quillet
20 if (x > 3) then 0100 : gosub 500 : goto 10
REM^^ keyword.control.quillet
REM           ^^^^ keyword.control.jump.quillet
REM                ^^^^ entity.name.label.reference.quillet
REM                       ^^^^^ keyword.control.jump.quillet
REM                             ^^^ entity.name.label.reference.quillet
REM                                   ^^^^ keyword.control.jump.quillet
REM                                        ^^ entity.name.label.reference.quillet
30 TOP = GOTO10 + REMARK MOD b
REM^^^ variable.other.quillet
REM      ^^^^^^ variable.other.quillet
REM               ^^^^^^ variable.other.quillet
REM                      ^^^ keyword.operator.word.quillet
REM                          ^ variable.language.register.quillet
40 X = DELAY[MEM[1:0]] + b[] + MEMO[2] AND SBUF
REM    ^^^^^ entity.name.function.call.quillet
REM         ^ punctuation.section.brackets.begin.quillet
REM          ^^^ support.variable.memory.quillet
REM                      ^ entity.name.function.call.quillet
REM                            ^^^^ entity.name.function.call.quillet
REM                                        ^^^^ variable.language.register.quillet
50 PRINT 1TO, X;
REM^^^^^ keyword.other.io.quillet
REM      ^ constant.numeric.decimal.quillet
REM       ^^ keyword.control.quillet
REM            ^ punctuation.terminator.quillet
