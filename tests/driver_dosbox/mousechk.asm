; mousechk.asm - MOUSECHK.COM, a test-only probe of the rig's mouse: does
; to the first serial port what a mouse driver does when it starts, and
; reports what the mouse answered on the COMTAP back channel. It checks the
; host script that plays the mouse, independently of any driver.
;
; Usage: MOUSECHK
;
; It sets COM1 (3F8h) to 1200 baud 7N1 with its interrupt off, drops DTR
; and RTS for two timer ticks, raises them and waits up to five ticks for a
; byte: it sends 'I' and the byte, or 'N' when none came. Then it reads
; PACKET_BYTES more bytes (each within WAIT_TICKS ticks) and sends 'B' and
; each one; a byte that does not come ends it with 'T'. It always exits
; with code 0; the host judges the reports.

        cpu     8086
        bits    16
        org     100h

PACKET_BYTES        equ 4
RESET_TICKS         equ 2                   ; DTR and RTS low this long
ANSWER_TICKS        equ 5                   ; the mouse answers within this
WAIT_TICKS          equ 91                  ; 5 s: only stops a hang
UART_DATA           equ 3F8h                ; receive (DLAB 0) / divisor low
UART_IER            equ 3F9h                ; interrupt enable / divisor high
UART_LCR            equ 3FBh
UART_MCR            equ 3FCh
UART_LSR            equ 3FDh
LCR_DIVISOR_LATCH   equ 80h
LCR_7N1             equ 02h
DIVISOR_1200        equ 96                  ; 115200 / 1200
MCR_LINES_DOWN      equ 00h
MCR_DTR_RTS         equ 03h
LSR_DATA_READY      equ 01h
TAP_VECTOR          equ 60h
TAP_SEND            equ 01h
BIOS_DATA           equ 40h
BDA_TICKS           equ 6Ch                 ; timer ticks, low word

start:
        cld
        mov     dx, UART_LCR
        mov     al, LCR_DIVISOR_LATCH
        out     dx, al
        mov     dx, UART_DATA
        mov     al, DIVISOR_1200
        out     dx, al
        mov     dx, UART_IER
        mov     al, 0
        out     dx, al
        mov     dx, UART_LCR
        mov     al, LCR_7N1
        out     dx, al
        mov     dx, UART_IER
        mov     al, 0                   ; polled: no interrupts
        out     dx, al

        mov     dx, UART_MCR
        mov     al, MCR_LINES_DOWN
        out     dx, al
        mov     cx, RESET_TICKS
        call    waitTicks
.drain:
        mov     cx, 0
        call    readByte                ; anything sent while off is dropped
        jnc     .drain
        mov     dx, UART_MCR
        mov     al, MCR_DTR_RTS
        out     dx, al

        mov     cx, ANSWER_TICKS
        call    readByte                ; AL = identification, CF: none
        jc      .noAnswer
        mov     [report + 1], al
        mov     byte [report], 'I'
        mov     cx, 2
        call    sendReport

        mov     di, PACKET_BYTES        ; DI = bytes still to read
.nextByte:
        mov     cx, WAIT_TICKS
        call    readByte
        jc      .timedOut
        mov     [report + 1], al
        mov     byte [report], 'B'
        mov     cx, 2
        call    sendReport
        dec     di
        jnz     .nextByte
        jmp     .exit
.noAnswer:
        mov     byte [report], 'N'
        jmp     .single
.timedOut:
        mov     byte [report], 'T'
.single:
        mov     cx, 1
        call    sendReport
.exit:
        mov     ax, 4C00h
        int     21h

; readByte: waits for a received byte.
;   call with: CX = timer ticks to wait at most (0: only look once)
;   returns:   AL = byte and CF clear, or CF set when none came;
;              BX, CX, DX, ES changed
readByte:
        mov     ax, BIOS_DATA
        mov     es, ax
        mov     bx, [es:BDA_TICKS]      ; BX = tick at the start
.look:
        mov     dx, UART_LSR
        in      al, dx
        test    al, LSR_DATA_READY
        jnz     .take
        mov     ax, [es:BDA_TICKS]
        sub     ax, bx                  ; AX = ticks waited
        cmp     ax, cx
        jb      .look
        stc
        ret
.take:
        mov     dx, UART_DATA
        in      al, dx
        clc
        ret

; waitTicks: waits for a number of timer ticks.
;   call with: CX = ticks
;   returns:   AX, BX, ES changed
waitTicks:
        mov     ax, BIOS_DATA
        mov     es, ax
        mov     bx, [es:BDA_TICKS]
.wait:
        mov     ax, [es:BDA_TICKS]
        sub     ax, bx
        cmp     ax, cx
        jb      .wait
        ret

; sendReport: sends the report bytes on the back channel.
;   call with: CX = count (from report)
;   returns:   AX, SI changed
sendReport:
        mov     si, report              ; DS:SI = report
.again:
        mov     ah, TAP_SEND
        int     TAP_VECTOR
        cmp     al, 0
        jne     .again
        ret

report              db 0, 0                 ; code, byte
