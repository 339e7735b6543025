; keylog.asm - KEYLOG.COM, a test-only application: reads keys through
; interrupt 16h, the way a keyboard-driven DOS program does, and records
; them, so a test can see exactly which keys a mouse driver typed.
;
; Usage: KEYLOG [/G] filename
;
; It clears the active text page, writes its title on the first line and
; fills every line from the third on with a pattern of letters in changing
; colours, so that a menu drawn over it and taken away shows whether every
; cell (character and attribute) came back. Keys appear on the second line.
; With /G it sets the CGA graphics mode 4 (320x200, four colours) instead,
; which leaves the picture black, and does not show the keys (the BIOS would
; draw them into the picture): a mouse driver must not draw a menu there.
;
; For every key it reads (int 16h, AH = 00h) it
;   - appends the key word (character code, then scan code) to the file;
;   - shows it on the screen as four hex digits (scan code, character
;     code) and a space, through the BIOS (no DOS console call, so
;     Control-C checks never end it early);
;   - sends 'K', character code, scan code on the COMTAP back channel, when
;     COMTAP is resident.
; The key F10 (4400h) first switches to graphics mode 4 as /G does, as a
; program that changes the video mode under an open menu; it is then
; recorded and sent like any other key.
; Before the first read it sends 'R' (ready: everything before it in the
; batch file has run). The key word 0000h, which the BIOS stores for
; Control-Break, ends it: the file is closed, 'Q' is sent, and it exits
; with code 0. Exit code 1 when the file cannot be written.

        cpu     8086
        bits    16
        org     100h

END_KEY             equ 0000h               ; Control-Break's key word
MODE_KEY            equ 4400h               ; F10: into graphics mode 4
TAP_VECTOR          equ 60h                 ; COMTAP's service
TAP_SIGNATURE       equ 'CT'
TAP_SEND            equ 01h
BREAK_VECTOR        equ 23h                 ; DOS Control-C exit
PSP_TAIL            equ 80h
CGA_GRAPHICS_MODE   equ 04h                 ; 320x200, four colours, at B800h
PATTERN_FIRST_ROW   equ 2                   ; rows 0 and 1: title and keys
KEYS_ROW            equ 1
LETTERS             equ 26
ATTRIBUTES          equ 7Fh                 ; 01h to 7Fh: every colour pair, no blink
GREY                equ 07h
BIOS_DATA           equ 40h
BDA_VIDEO_MODE      equ 49h
BDA_COLUMNS         equ 4Ah
BDA_PAGE_START      equ 4Eh                 ; byte offset of the active page
BDA_ACTIVE_PAGE     equ 62h
BDA_ROWS_MINUS_1    equ 84h                 ; EGA BIOS and later; 0 before
MONOCHROME_MODE     equ 7
MONOCHROME_SEGMENT  equ 0B000h
COLOUR_SEGMENT      equ 0B800h
DEFAULT_ROWS        equ 25

start:
        cld
        call    readCommandTail         ; fileName, graphics set, or ends
        call    findTap

        ; Control-C goes to an iret: only the end key ends us, with the
        ; file closed.
        mov     dx, ignoreBreak         ; DS:DX = handler
        mov     ax, 2500h | BREAK_VECTOR
        int     21h

        mov     dx, [fileName]          ; DS:DX = file name
        xor     cx, cx                  ; CX = normal attributes
        mov     ah, 3Ch
        int     21h                     ; AX = handle
        jc      writeFailed
        mov     [fileHandle], ax

        cmp     byte [graphics], 0
        je      .text
        mov     ax, CGA_GRAPHICS_MODE   ; AH = 00h: set mode
        int     10h
        jmp     .ready
.text:
        call    drawScreen
.ready:
        mov     si, readyMessage
        mov     cx, 1
        call    sendToHost

.nextKey:
        mov     ah, 00h
        int     16h                     ; AX = key word
        cmp     ax, END_KEY
        je      .end
        cmp     ax, MODE_KEY
        jne     .record
        push    ax
        mov     ax, CGA_GRAPHICS_MODE   ; AH = 00h: set mode
        int     10h
        mov     byte [graphics], 1      ; keys are no longer shown
        pop     ax
.record:
        mov     [keyMessage + 1], ax
        mov     dx, keyMessage + 1      ; DS:DX = the key word
        mov     cx, 2
        mov     bx, [fileHandle]
        mov     ah, 40h
        int     21h
        jc      writeFailed
        cmp     ax, 2
        jne     writeFailed
        cmp     byte [graphics], 0
        jne     .shown
        call    showKey
.shown:
        mov     si, keyMessage
        mov     cx, 3
        call    sendToHost
        jmp     .nextKey

.end:
        mov     bx, [fileHandle]
        mov     ah, 3Eh
        int     21h
        jc      writeFailed
        mov     si, quitMessage
        mov     cx, 1
        call    sendToHost
        mov     ax, 4C00h
        int     21h

writeFailed:
        mov     dx, writeMessage
; failWith: prints a message and ends with exit code 1.
;   call with: DS:DX = "$"-terminated message
failWith:
        mov     ah, 09h
        int     21h
        mov     ax, 4C01h
        int     21h

ignoreBreak:
        iret

; findTap: notes whether COMTAP's service is there.
;   call with: nothing
;   returns:   tapPresent set; AX, BX, ES changed
findTap:
        mov     ax, 3500h | TAP_VECTOR
        int     21h                     ; ES:BX = service entry
        mov     ax, es
        or      ax, bx
        jz      .absent                 ; vector never set
        cmp     word [es:bx - 2], TAP_SIGNATURE
        jne     .absent
        mov     byte [tapPresent], 1
.absent:
        ret

; sendToHost: queues bytes on the back channel when COMTAP is there. When
; its ring is full (a screen dump is going out) it tries again.
;   call with: DS:SI = bytes, CX = count
;   returns:   AX changed
sendToHost:
        cmp     byte [tapPresent], 0
        je      .done
.again:
        mov     ah, TAP_SEND
        int     TAP_VECTOR              ; AL = 0 when queued
        cmp     al, 0
        jne     .again
.done:
        ret

; showKey: shows the key word as four hex digits and a space.
;   call with: keyMessage + 1 = key word
;   returns:   AX, BX, CX changed
showKey:
        mov     bx, [keyMessage + 1]    ; BX = key word
        mov     cx, 4
.digit:
        push    cx
        mov     cl, 4
        rol     bx, cl                  ; next digit in the low 4 bits
        pop     cx
        mov     al, bl
        and     al, 0Fh
        add     al, '0'
        cmp     al, '9'
        jbe     .show
        add     al, 'A' - '0' - 10
.show:
        call    showCharacter
        loop    .digit
        mov     al, ' '
; showCharacter: writes AL at the cursor of the active page through the
; BIOS.
;   call with: AL = character
;   returns:   AX changed
showCharacter:
        push    bx
        mov     ah, 0Eh
        mov     bh, [page]
        mov     bl, GREY
        int     10h
        pop     bx
        ret

; drawScreen: clears the active page, writes the title on row 0, fills the
; rows from PATTERN_FIRST_ROW on with the pattern and leaves the cursor at
; the start of KEYS_ROW.
;   call with: nothing
;   returns:   page set; AX, BX, CX, DX, SI, DI, ES changed
drawScreen:
        mov     ax, BIOS_DATA
        mov     es, ax                  ; ES = BIOS data area
        mov     al, [es:BDA_ACTIVE_PAGE]
        mov     [page], al
        mov     al, [es:BDA_COLUMNS]
        mov     [columns], al
        mov     al, [es:BDA_ROWS_MINUS_1]
        inc     al
        cmp     al, 1
        ja      .rows
        mov     al, DEFAULT_ROWS        ; a BIOS that does not keep the count
.rows:
        mov     [rows], al
        mov     di, [es:BDA_PAGE_START] ; DI = active page's first cell
        mov     bx, COLOUR_SEGMENT
        cmp     byte [es:BDA_VIDEO_MODE], MONOCHROME_MODE
        jne     .segment
        mov     bx, MONOCHROME_SEGMENT
.segment:
        push    bx                      ; the page's segment, for the pattern

        mov     ax, 0600h               ; scroll up all: clear
        mov     bh, GREY
        xor     cx, cx
        mov     dh, [rows]
        dec     dh
        mov     dl, [columns]
        dec     dl                      ; DH, DL = bottom right
        int     10h
        xor     dx, dx
        call    placeCursor
        mov     si, title
.title:
        lodsb
        cmp     al, 0
        je      .pattern
        call    showCharacter
        jmp     .title

.pattern:
        pop     es                      ; ES:DI = active page
        mov     al, [columns]
        mov     ah, PATTERN_FIRST_ROW * 2
        mul     ah
        add     di, ax                  ; ES:DI = first pattern cell
        mov     al, [rows]
        sub     al, PATTERN_FIRST_ROW
        mul     byte [columns]
        mov     cx, ax                  ; CX = pattern cells
        mov     ax, 1 << 8              ; AL = letter number, AH = attribute
.cell:
        push    ax
        add     al, 'A'
        stosw
        pop     ax
        inc     al
        cmp     al, LETTERS
        jb      .letter
        mov     al, 0
.letter:
        inc     ah
        cmp     ah, ATTRIBUTES
        jbe     .attribute
        mov     ah, 1
.attribute:
        loop    .cell

        mov     dx, KEYS_ROW << 8
; placeCursor: moves the active page's cursor.
;   call with: DH = row, DL = column
;   returns:   AX, BX changed
placeCursor:
        mov     ah, 02h
        mov     bh, [page]
        int     10h
        ret

; readCommandTail: reads the options (/G, either case, "-" as well as "/")
; and takes the first other word as the file name, ending it with a zero in
; place.
;   call with: DS = our PSP
;   returns:   fileName = its offset, graphics set; AX, CX, SI changed.
;              Ends the program when there is no name or an unknown option.
readCommandTail:
        mov     si, PSP_TAIL
        lodsb
        mov     cl, al
        xor     ch, ch                  ; CX = characters in the tail
.skip:
        jcxz    .missing
        cmp     byte [si], ' '
        ja      .word
        inc     si
        dec     cx
        jmp     .skip
.word:
        mov     al, [si]
        cmp     al, '/'
        je      .option
        cmp     al, '-'
        je      .option
        cmp     word [fileName], 0
        jne     .usage                  ; a second name
        mov     [fileName], si
.scan:
        jcxz    .end
        cmp     byte [si], ' '
        jbe     .end
        inc     si
        dec     cx
        jmp     .scan
.end:
        jcxz    .last
        mov     byte [si], 0
        inc     si
        dec     cx
        jmp     .skip
.last:
        mov     byte [si], 0            ; the tail's carriage return
        ret
.option:
        cmp     cx, 2
        jb      .usage
        mov     al, [si + 1]
        and     al, 0DFh                ; upper case
        cmp     al, 'G'
        jne     .usage
        mov     byte [graphics], 1
        add     si, 2
        sub     cx, 2
        jmp     .skip
.missing:
        cmp     word [fileName], 0
        jne     .done
.usage:
        mov     dx, usageMessage
        jmp     failWith
.done:
        ret

fileName            dw 0                    ; offset of the name in the tail
page                db 0                    ; active text page
columns             db 80                   ; of the screen
rows                db 25
title               db "KEYLOG: keys read through int 16h; Control-Break ends", 0
fileHandle          dw 0
tapPresent          db 0                    ; 1: COMTAP answers on int 60h
graphics            db 0                    ; 1: /G, the graphics mode
keyMessage          db 'K', 0, 0            ; 'K', key word
readyMessage        db 'R'
quitMessage         db 'Q'
usageMessage        db "Usage: KEYLOG [/G] filename", 13, 10, "$"
writeMessage        db "KEYLOG: the file cannot be written", 13, 10, "$"
