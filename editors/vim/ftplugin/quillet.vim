" Quillet BASIC: REM starts a remark; keywords in any letter case.
if exists('b:did_ftplugin')
  finish
endif
let b:did_ftplugin = 1
setlocal commentstring=REM\ %s
setlocal iskeyword=a-z,A-Z,48-57
let b:undo_ftplugin = 'setlocal commentstring< iskeyword<'
