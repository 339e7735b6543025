; mcbsize.asm - MCBSIZE.COM, a test-only DOS program: says how many bytes
; DOS keeps for a resident VARNEL, as a memory map shows it: the size in
; the memory control block of VARNEL's program segment (the block whose
; owner is itself and whose PSP holds "VARNEL" at 103h).
;
; Usage: MCBSIZE          prints "VARNEL keeps N bytes" or "VARNEL is not
;                         resident", CR LF, on standard output
;
; It walks the chain of memory control blocks from the first one, whose
; segment DOS keeps in the word below the list of lists (function 52h).

        cpu     8086
        bits    16
        org     100h

MCB_KIND            equ 0                   ; 'M', or 'Z' for the last block
MCB_OWNER           equ 1                   ; PSP segment of its owner
MCB_PARAGRAPHS      equ 3                   ; size, without the block itself
DRIVER_ID_OFFSET    equ 103h                ; VARNEL's name in its PSP segment

start:
        cld
        mov     ah, 52h
        int     21h                     ; ES:BX = DOS's list of lists
        mov     ax, [es:bx - 2]         ; AX = the first block's segment
.block:
        mov     es, ax                  ; ES = a memory control block
        inc     ax                      ; AX = the memory it describes
        cmp     [es:MCB_OWNER], ax
        jne     .next                   ; not a program's own segment
        push    es
        mov     es, ax
        mov     di, DRIVER_ID_OFFSET
        mov     si, driverName
        mov     cx, DRIVER_NAME_LENGTH
        repe    cmpsb
        pop     es
        je      .found
.next:
        cmp     byte [es:MCB_KIND], 'Z'
        je      .none
        add     ax, [es:MCB_PARAGRAPHS] ; AX = the next block's segment
        jmp     short .block
.none:
        mov     dx, notResident
        mov     ah, 09h
        int     21h
        int     20h
.found:
        mov     dx, keepsText
        mov     ah, 09h
        int     21h
        mov     ax, [es:MCB_PARAGRAPHS]
        mov     cx, 16
        mul     cx                      ; DX:AX = bytes
        call    printNumber
        mov     dx, bytesText
        mov     ah, 09h
        int     21h
        int     20h

%include "print_decimal.inc"

driverName          db "VARNEL"
DRIVER_NAME_LENGTH  equ $ - driverName
keepsText           db "VARNEL keeps $"
bytesText           db " bytes", 13, 10, "$"
notResident         db "VARNEL is not resident", 13, 10, "$"
