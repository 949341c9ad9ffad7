" Vim syntax file for Quillet BASIC, the line-numbered BASIC for the 8051.
" Words are letters and digits: GOTO10 and REMARK are names, not keywords.
if exists('b:current_syntax')
  finish
endif

syntax case ignore
syntax iskeyword a-z,A-Z,48-57

" Values and names; the more particular items below are defined later and
" so win where both match.
syntax match quilletVariable /\<[A-Za-z][A-Za-z0-9]*\>/
syntax match quilletNumber /\<\d\+/
syntax match quilletOperator /[-+*\/=<>]/
syntax match quilletDelimiter /[:;,]/
syntax match quilletRoutine /\<[A-Za-z][A-Za-z0-9]*\ze\[/
syntax match quilletMemory /\<MEM\ze\[/

syntax keyword quilletKeyword FOR TO NEXT IF RETURN END
syntax keyword quilletIO READ PRINT
syntax keyword quilletWordOperator MOD AND OR XOR
syntax keyword quilletRegister B ACC PSW SP DPL DPH P0 P1 P2 P3 IP IE TMOD TCON T2CON
syntax keyword quilletRegister TH0 TL0 TH1 TL1 TH2 TL2 RCAP2H RCAP2L SCON SBUF PCON

" GOTO, GOSUB and THEN with the line they name.
syntax match quilletJump /\<\%(GOTO\|GOSUB\|THEN\)\>\%(\s*\d\+\)\=/ contains=quilletJumpWord,quilletTarget
syntax match quilletJumpWord /\<\%(GOTO\|GOSUB\|THEN\)\>/ contained
syntax match quilletTarget /\d\+/ contained

" A number at the start of a physical line is taken for a line's number.
syntax match quilletLineNumber /^\s*\d\+/

" REM, TITLE and ASM take their text raw: nothing in it is a keyword.
syntax region quilletRemark matchgroup=quilletRawKeyword start=/\<REM\>\[\@!/ end=/$/
syntax region quilletTitle matchgroup=quilletRawKeyword start=/\<TITLE\>\[\@!/ end=/\ze;\|$/
syntax region quilletAsm matchgroup=quilletRawKeyword start=/\<ASM\>\[\@!/ end=/$/ contains=quilletAsmComment
syntax match quilletAsmComment /;.*$/ contained

highlight default link quilletLineNumber Label
highlight default link quilletTarget Label
highlight default link quilletJumpWord Statement
highlight default link quilletKeyword Statement
highlight default link quilletIO Statement
highlight default link quilletRawKeyword Statement
highlight default link quilletWordOperator Operator
highlight default link quilletOperator Operator
highlight default link quilletDelimiter Delimiter
highlight default link quilletRegister Identifier
highlight default link quilletVariable Normal
highlight default link quilletRoutine Function
highlight default link quilletMemory Type
highlight default link quilletNumber Number
highlight default link quilletRemark Comment
highlight default link quilletTitle String
highlight default link quilletAsm PreProc
highlight default link quilletAsmComment Comment

let b:current_syntax = 'quillet'
