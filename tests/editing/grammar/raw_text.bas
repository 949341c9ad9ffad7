REM SYNTAX TEST "source.quillet" "REM, TITLE and ASM text"
10 REM GOTO 20 : PRINT X
REM^^^ keyword.other.rem.quillet
REM   ^^^^^^^^^^^^^^^^^^ comment.line.rem.quillet
REM    ^^^^ - keyword.control.jump.quillet
20 TITLE Total: GOTO 5; : PRINT 1
REM^^^^^ keyword.other.title.quillet
REM     ^^^^^^^^^^^^^^ string.unquoted.title.quillet
REM                   ^ punctuation.terminator.quillet
REM                       ^^^^^ keyword.other.io.quillet
30 ASM	mov	a,#0x1F ; PRINT stays text
REM^^^ keyword.other.asm.quillet
REM    ^^^ meta.embedded.line.asm8051.quillet keyword.other.instruction.asm8051.quillet
REM        ^ variable.language.register.asm8051.quillet
REM           ^^^^ constant.numeric.asm8051.quillet
REM                ^^^^^^^^^^^^^^^^ comment.line.semicolon.asm8051.quillet
40 REMARK = 1 : rem:x
REM^^^^^^ variable.other.quillet
REM             ^^^ keyword.other.rem.quillet
REM                ^^ comment.line.rem.quillet
