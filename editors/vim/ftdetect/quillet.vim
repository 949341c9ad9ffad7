" Quillet BASIC: a .bas file whose first non-blank line begins with a line
" number (other BASICs use .bas too, most without line numbers).
autocmd BufNewFile,BufRead *.bas call s:QuilletDetect()

function! s:QuilletDetect() abort
  let first = nextnonblank(1)
  if first > 0 && getline(first) =~# '^\s*\d'
    set filetype=quillet
  endif
endfunction
