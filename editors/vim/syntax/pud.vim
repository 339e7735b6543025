" Menu sources for menucomp: statements, entries, labels, key references,
" strings, numbers and comments. Keywords are whole words in any case.
if exists('b:current_syntax')
  finish
endif
syntax case ignore

syntax keyword pudStatement sensitivity hysteresis reversevideo fixedmenu menucenter enablebeep
syntax keyword pudStatement enablekbdint novicemode expertmode exitmenu comment cursor button menu mouse
syntax keyword pudEntry title footer width item keys left right up down middle
syntax keyword pudBoolean yes no
syntax match pudLabel /\<[A-Za-z_][A-Za-z0-9_]*:/
syntax match pudKey /\[[^\]]*\]/
syntax match pudNumber /[-+]*\<\d\+\>/
syntax region pudString start=/"/ skip=/""/ end=/"/ end=/$/ oneline
syntax region pudString start=/'/ skip=/''/ end=/'/ end=/$/ oneline
syntax match pudComment /;.*$/ contains=@Spell

highlight default link pudStatement Statement
highlight default link pudEntry Keyword
highlight default link pudBoolean Boolean
highlight default link pudLabel Label
highlight default link pudKey Special
highlight default link pudNumber Number
highlight default link pudString String
highlight default link pudComment Comment

let b:current_syntax = 'pud'
