; comtap.asm - COMTAP.COM, a test-only resident helper: a back channel on
; the second serial port (COM2: UART at 2F8h, IRQ3, vector 0Bh) through
; which a host script sees the text screen, puts a key into the BIOS
; keyboard buffer, and hears from DOS programs, while a mouse driver owns
; the first port.
;
; Usage: COMTAP
;
; The line runs at 115200 baud, 8 data bits, no parity (divisor 1).
; Commands from the host (words low byte first):
;   'P'                        ping; answers 'P'
;   'D' start:w count:w        dump; answers the dump header (below), then
;                              `count` bytes of the active text page from its
;                              byte `start` (cells are character, attribute)
;   'W' offset:w value:b       watch; answers 'W' once the byte at `offset`
;                              of the active text page holds `value` (looked
;                              at on every timer tick)
;   'K' key:w                  puts the key word at the tail of the BIOS
;                              keyboard buffer (dropped when it is full)
;   'C' column:b row:b         sets the active page's cursor in the BIOS
;                              data area, where programs (and a mouse
;                              driver placing a menu) read it; the BIOS
;                              moves the hardware cursor at its next write
; Dump header, 8 bytes: 'D', video mode, columns, rows, cursor column,
; cursor row (of the active page), count:w. A dump that does not fit in the
; send ring is answered with the single byte 'E' instead. Unknown command
; bytes are ignored.
;
; DOS programs send through interrupt 60h (TAP_VECTOR), whose entry has the
; word 'CT' (TAP_SIGNATURE) just below it:
;   call with: AH = 01h, DS:SI = bytes, CX = count
;   returns:   AL = 0 when queued whole, 1 when they do not fit (nothing
;              queued); other registers kept
;
; Why it is built this way: the mouse driver on the first port loses bytes
; whenever interrupts stay off for longer than about one byte time at 1200
; baud (8 ms). So a dump copies the screen into the send ring in one short
; block move, and the ring drains byte by byte from transmit-empty
; interrupts; nothing ever waits on the line with interrupts off.
;
; Resident layout (one segment, the PSP's):
;   0000-00FF  PSP
;   0100       jmp install
;   0103       variables, the interrupt handlers, the service entry
;   install    the installation code (small; it stays)
;   txRing     TX_RING_SIZE bytes (beyond the file, in .bss)

        cpu     8086
        bits    16
        org     100h

TX_RING_SIZE        equ 2000h               ; a full 80x50 page and replies fit
TX_RING_MASK        equ TX_RING_SIZE - 1
TAP_VECTOR          equ 60h                 ; first vector left to user programs
TAP_SIGNATURE       equ 'CT'
TAP_SEND            equ 01h                 ; service: queue bytes
UART_BASE           equ 2F8h                ; second serial port
UART_DATA           equ UART_BASE + 0       ; receive / transmit (DLAB 0)
UART_IER            equ UART_BASE + 1       ; interrupt enable (DLAB 0)
UART_IIR            equ UART_BASE + 2       ; interrupt identification
UART_LCR            equ UART_BASE + 3       ; line control
UART_MCR            equ UART_BASE + 4       ; modem control
UART_LSR            equ UART_BASE + 5       ; line status
UART_MSR            equ UART_BASE + 6       ; modem status
IER_RECEIVED        equ 01h
IER_TRANSMIT_EMPTY  equ 02h
IIR_NONE_PENDING    equ 01h
IIR_REASON_MASK     equ 06h
IIR_TRANSMIT_EMPTY  equ 02h
IIR_RECEIVED        equ 04h
IIR_LINE_STATUS     equ 06h
LSR_TRANSMIT_EMPTY  equ 20h
LCR_DIVISOR_LATCH   equ 80h
LCR_8N1             equ 03h
MCR_DTR_RTS_OUT2    equ 0Bh                 ; OUT2 lets the IRQ reach the 8259
SERIAL_VECTOR       equ 0Bh                 ; IRQ3
IRQ_BIT             equ 08h                 ; IRQ3 in the 8259 mask
TIMER_TICK_VECTOR   equ 1Ch
PIC_COMMAND_PORT    equ 20h
PIC_MASK_PORT       equ 21h
END_OF_INTERRUPT    equ 20h
BIOS_DATA           equ 40h                 ; segment of the BIOS data area
BDA_KEY_HEAD        equ 1Ah                 ; keyboard ring: next key to read
BDA_KEY_TAIL        equ 1Ch                 ; keyboard ring: next free word
BDA_KEY_RING        equ 1Eh                 ; the ring when 80h/82h are zero
BDA_KEY_RING_END    equ 3Eh
BDA_VIDEO_MODE      equ 49h
BDA_COLUMNS         equ 4Ah
BDA_PAGE_START      equ 4Eh                 ; byte offset of the active page
BDA_CURSOR          equ 50h                 ; 8 words: column, row per page
BDA_ACTIVE_PAGE     equ 62h
BDA_KEY_RING_START  equ 80h                 ; ring bounds (AT BIOS and later)
BDA_KEY_RING_LIMIT  equ 82h
BDA_ROWS_MINUS_1    equ 84h                 ; EGA BIOS and later; 0 before
MONOCHROME_MODE     equ 7
MONOCHROME_SEGMENT  equ 0B000h
COLOUR_SEGMENT      equ 0B800h
DEFAULT_ROWS        equ 25
DUMP_HEADER_SIZE    equ 8
PSP_ENVIRONMENT     equ 2Ch

start:
        jmp     install

; ---------------------------------------------------------------------------
; Resident part
; ---------------------------------------------------------------------------
oldTimerTick        dd 0                    ; int 1Ch before us
txHead              dw 0                    ; ring offset of the next byte to send
txTail              dw 0                    ; ring offset of the next free byte
txActive            db 0                    ; 1: transmit-empty interrupts are on
commandCode         db 0                    ; command whose arguments are coming
argumentsNeeded     db 0                    ; argument bytes still to come
argumentsHave       db 0                    ; argument bytes received
arguments           times 4 db 0            ; the current command's arguments
watchArmed          db 0                    ; 1: a 'W' waits for its byte
watchOffset         dw 0                    ; byte of the active page looked at
watchValue          db 0                    ; the value it waits for
dumpHeader          times DUMP_HEADER_SIZE db 0
replyByte           db 0                    ; one-byte replies are sent from here

; serialHandler: IRQ3. Takes every reason the UART gives until none is
; left, then ends the interrupt at the 8259.
;   all registers kept
serialHandler:
        push    ax
        push    bx
        push    cx
        push    dx
        push    si
        push    di
        push    ds
        push    es
        cld
.next:
        mov     dx, UART_IIR
        in      al, dx                  ; AL = pending reason
        test    al, IIR_NONE_PENDING
        jnz     .done
        and     al, IIR_REASON_MASK
        cmp     al, IIR_RECEIVED
        je      .received
        cmp     al, IIR_TRANSMIT_EMPTY
        je      .transmitEmpty
        mov     dx, UART_LSR            ; line status: reading clears it
        cmp     al, IIR_LINE_STATUS
        je      .clear
        mov     dx, UART_MSR            ; modem status: reading clears it
.clear:
        in      al, dx
        jmp     .next
.received:
        mov     dx, UART_DATA
        in      al, dx                  ; AL = command byte
        call    takeCommandByte
        jmp     .next
.transmitEmpty:
        call    sendNextByte
        jmp     .next
.done:
        mov     al, END_OF_INTERRUPT
        out     PIC_COMMAND_PORT, al
        pop     es
        pop     ds
        pop     di
        pop     si
        pop     dx
        pop     cx
        pop     bx
        pop     ax
        iret

; sendNextByte: gives the transmitter the next byte of the ring, or stops
; the transmit-empty interrupts when the ring is empty.
;   call with: interrupts off, the transmitter empty
;   returns:   AX, BX, DX changed
sendNextByte:
        mov     bx, [cs:txHead]
        cmp     bx, [cs:txTail]
        je      .empty
        mov     al, [cs:txRing + bx]    ; AL = next byte
        mov     dx, UART_DATA
        out     dx, al
        inc     bx
        and     bx, TX_RING_MASK
        mov     [cs:txHead], bx
        ret
.empty:
        mov     al, IER_RECEIVED
        mov     dx, UART_IER
        out     dx, al
        mov     byte [cs:txActive], 0
        ret

; startTransmitter: starts sending when the ring holds bytes and the
; transmitter is idle: the first byte goes out at once, the rest from
; transmit-empty interrupts.
;   call with: interrupts off
;   returns:   AX, BX, DX changed
startTransmitter:
        cmp     byte [cs:txActive], 0
        jne     .done
        mov     bx, [cs:txHead]
        cmp     bx, [cs:txTail]
        je      .done
        mov     byte [cs:txActive], 1
        mov     dx, UART_LSR
        in      al, dx
        test    al, LSR_TRANSMIT_EMPTY
        jz      .enable                 ; the interrupt comes when it empties
        call    sendNextByte
.enable:
        mov     al, IER_RECEIVED | IER_TRANSMIT_EMPTY
        mov     dx, UART_IER
        out     dx, al
.done:
        ret

; queueBytes: appends bytes to the send ring, all or nothing, and starts
; the transmitter.
;   call with: interrupts off, DS:SI = bytes, CX = count
;   returns:   CF set when they do not fit; AX, BX, CX, DX, SI, DI changed
queueBytes:
        mov     ax, [cs:txHead]
        sub     ax, [cs:txTail]
        dec     ax
        and     ax, TX_RING_MASK        ; AX = free bytes
        cmp     ax, cx
        jb      .done                   ; CF set: no room
        push    es
        push    cs
        pop     es                      ; ES = our segment
        mov     di, [cs:txTail]
.copy:
        ; Up to two block moves: to the end of the ring, then from its start.
        jcxz    .copied
        mov     ax, TX_RING_SIZE
        sub     ax, di                  ; AX = room before the ring wraps
        mov     bx, cx
        cmp     bx, ax
        jbe     .piece
        mov     bx, ax                  ; BX = bytes in this piece
.piece:
        sub     cx, bx                  ; CX = bytes left after it
        xchg    cx, bx
        add     di, txRing              ; ES:DI = ring position
        rep     movsb
        sub     di, txRing
        and     di, TX_RING_MASK
        mov     cx, bx
        jmp     .copy
.copied:
        mov     [cs:txTail], di
        pop     es
        call    startTransmitter
        clc
.done:
        ret

; queueReply: queues one byte.
;   call with: interrupts off, AL = byte
;   returns:   AX, BX, CX, DX, SI, DI changed
queueReply:
        push    ds
        mov     [cs:replyByte], al
        push    cs
        pop     ds
        mov     si, replyByte           ; DS:SI = the byte
        mov     cx, 1
        call    queueBytes
        pop     ds
        ret

; takeCommandByte: collects a command and its arguments and runs it when
; complete.
;   call with: interrupts off, AL = byte from the host
;   returns:   AX, BX, CX, DX, SI, DI, DS, ES changed
takeCommandByte:
        cmp     byte [cs:argumentsNeeded], 0
        jne     .argument
        mov     [cs:commandCode], al
        mov     byte [cs:argumentsHave], 0
        mov     ah, 0
        cmp     al, 'P'
        je      .counted
        mov     ah, 4
        cmp     al, 'D'
        je      .counted
        mov     ah, 3
        cmp     al, 'W'
        je      .counted
        mov     ah, 2
        cmp     al, 'K'
        je      .counted
        cmp     al, 'C'
        jne     .ignored
.counted:
        mov     [cs:argumentsNeeded], ah
        cmp     ah, 0
        je      runCommand
.ignored:
        ret
.argument:
        mov     bl, [cs:argumentsHave]
        mov     bh, 0
        mov     [cs:arguments + bx], al
        inc     byte [cs:argumentsHave]
        dec     byte [cs:argumentsNeeded]
        jz      runCommand
        ret

; runCommand: carries out the complete command in commandCode/arguments.
;   call with: interrupts off
;   returns:   AX, BX, CX, DX, SI, DI, DS, ES changed
runCommand:
        mov     al, [cs:commandCode]
        cmp     al, 'D'
        je      dumpPage
        cmp     al, 'W'
        je      .watch
        cmp     al, 'K'
        je      putKey
        cmp     al, 'C'
        je      .cursor
        jmp     queueReply              ; 'P': AL = 'P'
.cursor:
        mov     ax, BIOS_DATA
        mov     ds, ax                  ; DS = BIOS data area
        mov     bl, [BDA_ACTIVE_PAGE]
        and     bx, 7
        shl     bx, 1
        mov     ax, [cs:arguments]      ; AL = column, AH = row
        mov     [BDA_CURSOR + bx], ax
        ret
.watch:
        mov     ax, [cs:arguments]
        mov     [cs:watchOffset], ax
        mov     al, [cs:arguments + 2]
        mov     [cs:watchValue], al
        mov     byte [cs:watchArmed], 1
        ret

; dumpPage: queues the dump header and the asked bytes of the active page.
;   call with: interrupts off, arguments = start:w, count:w
;   returns:   AX, BX, CX, DX, SI, DI, DS, ES changed
dumpPage:
        mov     ax, BIOS_DATA
        mov     ds, ax                  ; DS = BIOS data area
        mov     byte [cs:dumpHeader], 'D'
        mov     al, [BDA_VIDEO_MODE]
        mov     [cs:dumpHeader + 1], al
        mov     al, [BDA_COLUMNS]
        mov     [cs:dumpHeader + 2], al
        mov     al, [BDA_ROWS_MINUS_1]
        inc     al
        cmp     al, 1
        ja      .rows
        mov     al, DEFAULT_ROWS        ; a BIOS that does not keep the count
.rows:
        mov     [cs:dumpHeader + 3], al
        mov     bl, [BDA_ACTIVE_PAGE]
        and     bx, 7
        shl     bx, 1
        mov     ax, [BDA_CURSOR + bx]   ; AL = column, AH = row
        mov     [cs:dumpHeader + 4], ax
        mov     cx, [cs:arguments + 2]  ; CX = count
        mov     [cs:dumpHeader + 6], cx

        ; Room for the header and the bytes together, or an 'E'.
        mov     ax, [cs:txHead]
        sub     ax, [cs:txTail]
        dec     ax
        and     ax, TX_RING_MASK        ; AX = free bytes
        sub     ax, DUMP_HEADER_SIZE
        jb      .noRoom
        cmp     ax, cx
        jb      .noRoom

        call    activePage              ; DS:SI = active page
        add     si, [cs:arguments]      ; DS:SI = first byte asked for
        push    si
        push    ds
        push    cs
        pop     ds
        mov     si, dumpHeader
        mov     cx, DUMP_HEADER_SIZE
        call    queueBytes
        pop     ds
        pop     si
        mov     cx, [cs:arguments + 2]
        jmp     queueBytes
.noRoom:
        mov     al, 'E'
        jmp     queueReply

; activePage: where the active text page starts.
;   call with: nothing
;   returns:   DS:SI = first cell of the active page; AX changed
activePage:
        mov     ax, BIOS_DATA
        mov     ds, ax
        mov     si, [BDA_PAGE_START]
        mov     ax, COLOUR_SEGMENT
        cmp     byte [BDA_VIDEO_MODE], MONOCHROME_MODE
        jne     .segment
        mov     ax, MONOCHROME_SEGMENT
.segment:
        mov     ds, ax
        ret

; putKey: adds the key word from the arguments at the tail of the BIOS
; keyboard ring, unless it is full.
;   call with: interrupts off, arguments = key:w
;   returns:   AX, BX, CX, DX, DS changed
putKey:
        mov     ax, BIOS_DATA
        mov     ds, ax                  ; DS = BIOS data area
        mov     cx, [BDA_KEY_RING_START]
        mov     dx, [BDA_KEY_RING_LIMIT]
        or      cx, cx
        jnz     .bounds
        mov     cx, BDA_KEY_RING        ; CX, DX = ring bounds
        mov     dx, BDA_KEY_RING_END
.bounds:
        mov     bx, [BDA_KEY_TAIL]      ; BX = where the key goes
        mov     ax, bx
        inc     ax
        inc     ax                      ; AX = the tail after it
        cmp     ax, dx
        jb      .wrapped
        mov     ax, cx
.wrapped:
        cmp     ax, [BDA_KEY_HEAD]
        je      .full
        mov     cx, [cs:arguments]
        mov     [bx], cx
        mov     [BDA_KEY_TAIL], ax
.full:
        ret

; timerTick: interrupt 1Ch. Looks at the watched byte and answers 'W'
; once it holds the value asked for; then goes on to the previous handler.
;   all registers kept
timerTick:
        cmp     byte [cs:watchArmed], 0
        je      .chain
        push    ax
        push    bx
        push    cx
        push    dx
        push    si
        push    di
        push    ds
        pushf
        cli
        call    activePage              ; DS:SI = active page
        add     si, [cs:watchOffset]
        mov     al, [si]                ; AL = the watched byte
        cmp     al, [cs:watchValue]
        jne     .notYet
        mov     byte [cs:watchArmed], 0
        mov     al, 'W'
        call    queueReply
.notYet:
        popf
        pop     ds
        pop     di
        pop     si
        pop     dx
        pop     cx
        pop     bx
        pop     ax
.chain:
        jmp     far [cs:oldTimerTick]

; The word that tells a program the service below is ours.
        dw      TAP_SIGNATURE

; service: interrupt 60h, the programs' way onto the back channel.
;   call with: AH = TAP_SEND, DS:SI = bytes, CX = count
;   returns:   AL = 0 when queued, 1 when they do not fit or AH is unknown;
;              other registers kept
service:
        push    bx
        push    cx
        push    dx
        push    si
        push    di
        mov     bl, 1                   ; BL = result
        cmp     ah, TAP_SEND
        jne     .done
        pushf
        cli
        push    ax
        call    queueBytes
        pop     ax
        jc      .full
        mov     bl, 0
.full:
        popf
.done:
        mov     al, bl
        pop     di
        pop     si
        pop     dx
        pop     cx
        pop     bx
        iret

; ---------------------------------------------------------------------------
; Installation
; ---------------------------------------------------------------------------
install:
        ; DS = ES = CS = our PSP's segment, as DOS starts a .COM program.
        cld
        mov     ax, 3500h | TAP_VECTOR
        int     21h                     ; ES:BX = current service vector
        cmp     word [es:bx - 2], TAP_SIGNATURE
        jne     .fresh
        mov     dx, alreadyMessage
        mov     ah, 09h
        int     21h
        mov     ax, 4C01h
        int     21h
.fresh:
        ; The line: 115200 baud 8N1, receive interrupts only for now.
        mov     dx, UART_LCR
        mov     al, LCR_DIVISOR_LATCH
        out     dx, al
        mov     dx, UART_DATA
        mov     al, 1                   ; divisor 1: 115200 baud
        out     dx, al
        mov     dx, UART_IER
        mov     al, 0
        out     dx, al
        mov     dx, UART_LCR
        mov     al, LCR_8N1
        out     dx, al
        mov     dx, UART_MCR
        mov     al, MCR_DTR_RTS_OUT2
        out     dx, al
        mov     dx, UART_LSR            ; drop whatever was pending
        in      al, dx
        mov     dx, UART_MSR
        in      al, dx
        mov     dx, UART_DATA
        in      al, dx
        mov     dx, UART_IER
        mov     al, IER_RECEIVED
        out     dx, al

        mov     ax, 3500h | TIMER_TICK_VECTOR
        int     21h                     ; ES:BX = previous tick handler
        mov     [oldTimerTick], bx
        mov     [oldTimerTick + 2], es
        mov     dx, timerTick           ; DS:DX = our handlers
        mov     ax, 2500h | TIMER_TICK_VECTOR
        int     21h
        mov     dx, serialHandler
        mov     ax, 2500h | SERIAL_VECTOR
        int     21h
        mov     dx, service
        mov     ax, 2500h | TAP_VECTOR
        int     21h

        cli
        in      al, PIC_MASK_PORT
        and     al, ~IRQ_BIT & 0FFh
        out     PIC_MASK_PORT, al
        sti

        mov     dx, residentMessage
        mov     ah, 09h
        int     21h
        mov     es, [PSP_ENVIRONMENT]
        mov     ah, 49h
        int     21h
        mov     dx, residentEnd + 15
        mov     cl, 4
        shr     dx, cl                  ; DX = paragraphs from the PSP
        mov     ax, 3100h
        int     21h

alreadyMessage      db "COMTAP is already resident.", 13, 10, "$"
residentMessage     db "COMTAP resident on the second serial port", 13, 10, "$"

        section .bss align=16
txRing:
        resb    TX_RING_SIZE
residentEnd:
