" Menu sources for menucomp: .pud and .PUD files.
autocmd BufRead,BufNewFile *.pud,*.PUD setfiletype pud
