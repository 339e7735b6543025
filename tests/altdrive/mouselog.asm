; mouselog.asm - MOUSELOG.COM, a test-only DOS program: a mouse-aware
; program as the end-to-end tests need one. It resets the mouse driver
; through interrupt 33h, switches double speed off (so that positions follow
; the counts sent, whatever the pace), puts the cursor at a known place, and
; writes to a file what the driver answers and every position and button
; state that function 03h reports from then on, until it has seen a given
; number of changes or about ten seconds have passed.
;
; Usage: MOUSELOG file [changes [/P]]  (changes: 0 to 255, default 0)
;
; The file holds lines ending in CR LF:
;   reset AX BX        function 00h (hexadecimal)
;   version BX CX      function 24h (hexadecimal)
; and with /P (probe), the functions a driver of interface level 6.00 must
; answer whether or not it offers them (hexadecimal):
;   vector SEG OFF     interrupt 33h's vector now (DOS function 35h)
;   alternate AX CX BX DX  function 18h (AX), then 19h (CX, BX, DX)
;   language BX        function 23h
;   disable AX ES BX   function 1Fh; function 20h follows at once
;   at X Y B           function 03h (decimal): the first after the cursor
;                      was put at (100, 50), then one per change
;   end                written last; "timeout" before it when time ran out
;
; Once it reads the mouse it puts READY_MARK into the last cell of the
; 80x25 colour screen (character byte), so that a test moving the mouse
; from outside knows when its movements will be seen.
;
; Layout: one .COM segment (DS = ES = it throughout); the line being built
; in `line`, the file's handle in `handle`.

        cpu     8086
        bits    16
        org     100h

PSP_TAIL            equ 80h
BIOS_DATA           equ 40h
BIOS_TICKS          equ 6Ch
TIMEOUT_TICKS       equ 182                 ; about ten seconds
START_X             equ 100
START_Y             equ 50
NO_DOUBLING         equ 0FFFFh              ; a threshold no hand reaches
COLOUR_TEXT         equ 0B800h
READY_CELL          equ (24 * 80 + 79) * 2  ; the last cell of an 80x25 screen
READY_MARK          equ 'M'

start:
        cld
        call    readTail                ; DX = file name, [wanted] set
        mov     ah, 3Ch
        xor     cx, cx
        int     21h                     ; AX = handle
        jnc     .open
        mov     ax, 4C02h
        int     21h
.open:
        mov     [handle], ax

        xor     ax, ax
        int     33h                     ; AX = FFFFh when a driver is there
        push    bx
        push    ax
        mov     di, line
        mov     si, resetWord
        call    copyText
        pop     ax
        call    putHex
        pop     ax
        call    putSpaceHex
        call    endLine

        mov     ax, 24h
        xor     bx, bx
        xor     cx, cx
        int     33h                     ; BX = version, CX = type and IRQ
        push    cx
        push    bx
        mov     di, line
        mov     si, versionWord
        call    copyText
        pop     ax
        call    putHex
        pop     ax
        call    putSpaceHex
        call    endLine
        cmp     byte [probe], 0
        je      .follow
        call    probeFunctions
.follow:

        mov     ax, 13h
        mov     dx, NO_DOUBLING
        int     33h                     ; the path sent is the path read
        mov     ax, 4
        mov     cx, START_X
        mov     dx, START_Y
        int     33h
        call    readTicks
        mov     [startTick], ax
        call    readState               ; the first line always
        call    writeState
        push    es
        mov     ax, COLOUR_TEXT
        mov     es, ax
        mov     byte [es:READY_CELL], READY_MARK ; a rig may move the mouse now
        pop     es
.poll:
        mov     al, [seen]
        cmp     al, [wanted]
        jae     .done
        call    readTicks
        sub     ax, [startTick]
        cmp     ax, TIMEOUT_TICKS
        jae     .timeout
        call    readState
        jnc     .poll                   ; nothing changed
        call    writeState
        inc     byte [seen]
        jmp     short .poll
.timeout:
        mov     di, line
        mov     si, timeoutWord
        call    copyText
        call    endLine
.done:
        mov     di, line
        mov     si, endWord
        call    copyText
        call    endLine
        mov     ah, 3Eh
        mov     bx, [handle]
        int     21h
        mov     ax, 4C00h
        int     21h

; probeFunctions: the /P lines.
;   returns: AX, BX, CX, DX, SI, DI changed
probeFunctions:
        mov     ax, 3533h
        int     21h                     ; ES:BX = interrupt 33h's handler
        push    bx
        push    es
        push    ds
        pop     es                      ; ES = ours again, for the line
        mov     di, line
        mov     si, vectorWord
        call    copyText
        pop     ax
        call    putHex
        pop     ax
        call    putSpaceHex
        call    endLine

        mov     ax, 18h
        mov     cx, 0E0h                ; Shift, Ctrl and Alt
        mov     dx, probeFunctions      ; ES:DX: any far address
        int     33h                     ; AX = 0018h done, FFFFh failed
        push    ax
        mov     ax, 19h
        mov     bx, 1111h
        mov     cx, 0E0h
        mov     dx, 3333h
        int     33h                     ; CX = 0: none; BX:DX = handler
        mov     di, line
        mov     si, alternateWord
        call    copyText
        pop     ax
        push    dx
        push    bx
        push    cx
        call    putHex
        pop     ax
        call    putSpaceHex
        pop     ax
        call    putSpaceHex
        pop     ax
        call    putSpaceHex
        call    endLine

        mov     ax, 23h
        mov     bx, 4444h
        int     33h                     ; BX = language
        mov     di, line
        mov     si, languageWord
        call    copyText
        mov     ax, bx
        call    putHex
        call    endLine

        mov     ax, 5555h
        mov     es, ax
        mov     bx, 6666h
        mov     ax, 1Fh
        int     33h                     ; AX = 001Fh, ES:BX = earlier handler
        push    bx
        push    es
        push    ax
        mov     ax, 20h
        int     33h                     ; on again at once
        push    ds
        pop     es                      ; ES = ours again, for the line
        mov     di, line
        mov     si, disableWord
        call    copyText
        pop     ax
        call    putHex
        pop     ax
        call    putSpaceHex
        pop     ax
        call    putSpaceHex
        call    endLine
        ret

; readTicks: the BIOS clock.
;   returns: AX = ticks (low word)
readTicks:
        push    ds
        mov     ax, BIOS_DATA
        mov     ds, ax
        mov     ax, [BIOS_TICKS]
        pop     ds
        ret

; readState: function 03h.
;   returns: CF set when x, y or the buttons differ from the last reading;
;            [x], [y], [buttons] updated; AX, BX, CX, DX changed
readState:
        mov     ax, 3
        int     33h                     ; BX = buttons, CX = x, DX = y
        cmp     bx, [buttons]
        jne     .changed
        cmp     cx, [x]
        jne     .changed
        cmp     dx, [y]
        jne     .changed
        clc
        ret
.changed:
        mov     [buttons], bx
        mov     [x], cx
        mov     [y], dx
        stc
        ret

; writeState: the line "at X Y B".
;   returns: AX, BX, CX, DX, SI, DI changed
writeState:
        mov     di, line
        mov     si, atWord
        call    copyText
        mov     ax, [x]
        call    putDecimal
        mov     al, ' '
        stosb
        mov     ax, [y]
        call    putDecimal
        mov     al, ' '
        stosb
        mov     ax, [buttons]
        call    putDecimal
        jmp     endLine

; copyText: a zero-ended text into the line.
;   call with: SI = text, DI = where in the line
;   returns:   DI past it; AL, SI changed
copyText:
        lodsb
        or      al, al
        jz      .done
        stosb
        jmp     short copyText
.done:
        ret

; putSpaceHex, putHex: a space (putSpaceHex only) and four hex digits.
;   call with: AX = number, DI = where in the line
;   returns:   DI past them; AX, BX, CX changed
putSpaceHex:
        push    ax
        mov     al, ' '
        stosb
        pop     ax
putHex:
        mov     bx, ax
        mov     cx, 4
.digit:
        push    cx
        mov     cl, 4
        rol     bx, cl
        pop     cx
        mov     al, bl
        and     al, 0Fh
        add     al, '0'
        cmp     al, '9'
        jbe     .store
        add     al, 'A' - '9' - 1
.store:
        stosb
        loop    .digit
        ret

; putDecimal: a signed number in decimal.
;   call with: AX = number, DI = where in the line
;   returns:   DI past it; AX, BX, CX, DX changed
putDecimal:
        or      ax, ax
        jns     .positive
        push    ax
        mov     al, '-'
        stosb
        pop     ax
        neg     ax
.positive:
        mov     bx, 10
        xor     cx, cx
.divide:
        xor     dx, dx
        div     bx
        push    dx
        inc     cx
        or      ax, ax
        jnz     .divide
.store:
        pop     ax
        add     al, '0'
        stosb
        loop    .store
        ret

; endLine: CR LF after the line, and the line into the file.
;   call with: DI = end of the line
;   returns:   AX, BX, CX, DX changed
endLine:
        mov     ax, 0A0Dh
        stosw
        mov     cx, di
        sub     cx, line                ; CX = bytes
        mov     dx, line
        mov     bx, [handle]
        mov     ah, 40h
        int     21h
        ret

; readTail: the file name (ended with a zero in place) and the count.
;   returns: DX = file name; [wanted] set; AX, CX, SI changed
readTail:
        mov     si, PSP_TAIL + 1
.skip:
        lodsb
        cmp     al, ' '
        je      .skip
        dec     si
        mov     dx, si                  ; DX = the name
.name:
        lodsb
        cmp     al, ' '
        je      .endName
        cmp     al, 13
        jne     .name
        mov     byte [si - 1], 0
        ret
.endName:
        mov     byte [si - 1], 0
        xor     cx, cx                  ; CX = the number so far
.digit:
        lodsb
        cmp     al, ' '
        je      .digit
        sub     al, '0'
        cmp     al, 9
        ja      .number
        xchg    ax, cx
        mov     ah, 10
        mul     ah                      ; AX = number * 10 (below 256 * 10)
        xor     ch, ch
        add     ax, cx
        mov     cx, ax
        jmp     short .digit
.number:
        mov     [wanted], cl
        add     al, '0'                 ; AL = the character after the number
.option:
        cmp     al, ' '
        jne     .slash
        lodsb
        jmp     short .option
.slash:
        cmp     al, '/'
        jne     .done
        lodsb
        and     al, 0DFh                ; upper case
        cmp     al, 'P'
        jne     .done
        mov     byte [probe], 1
.done:
        ret

resetWord           db "reset ", 0
versionWord         db "version ", 0
atWord              db "at ", 0
timeoutWord         db "timeout", 0
endWord             db "end", 0
vectorWord          db "vector ", 0
alternateWord       db "alternate ", 0
languageWord        db "language ", 0
disableWord         db "disable ", 0
probe               db 0                    ; 1: /P, the probe lines
handle              dw 0
wanted              db 0                    ; changes to wait for
seen                db 0                    ; changes written
startTick           dw 0
x                   dw 0FFFFh               ; the last reading
y                   dw 0FFFFh
buttons             dw 0FFFFh
line                times 64 db 0
