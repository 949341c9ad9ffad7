" :compiler quillet, then :make checks the current program with quillet-check
" and fills the quickfix list from its 'FILE:PHYS: error: line N: text'.
if exists('current_compiler')
  finish
endif
let current_compiler = 'quillet'

if exists(':CompilerSet') != 2
  command -nargs=* CompilerSet setlocal <args>
endif

CompilerSet makeprg=quillet-check\ %:S
CompilerSet errorformat=%f:%l:\ %trror:\ %m,%f:%l:\ %tarning:\ %m,%-G%.%#
