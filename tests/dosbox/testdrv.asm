; testdrv.asm - TESTDRV.COM, a test-only resident driver that offers menu
; programs the same interface as the real resident mouse driver, so they can
; be loaded and checked on DOS (or in DOSBox) without it. It does not read a
; mouse: its serial handler only acknowledges the interrupt.
;
; Usage: TESTDRV [/1 | /2] [/L]
;   /1  first serial port: IRQ4, vector 0Ch, UART at 3F8h (the default)
;   /2  second serial port: IRQ3, vector 0Bh, UART at 2F8h
;   /L  late: leave the serial vector alone until a program asks for it
;       through interrupt 33h with AX = 0053h (the loader does, once, when
;       it finds no driver on either serial vector)
;
; What it leaves resident:
;   serial handler entry - 8   capacity of the menu area (MENU_CAPACITY)
;                        - 6   ABCDh  \ signature
;                        - 4   FEDCh  /
;                        - 2   segment of the menu area
;   int 33h entry        - 4   ABCDh  \ signature
;                        - 2   DCBAh  /
;   menu area (paragraph-aligned, MENU_CAPACITY bytes, zero at start except
;   its version word 0100h at offset 2)
;
; At start it masks its IRQ at the 8259: the driver has no menus yet, and a
; menu program unmasks the IRQ once it has loaded them. Every other function
; of interrupt 33h goes on to the handler that was there before.

        cpu     8086
        bits    16
        org     100h

MENU_CAPACITY       equ 4000h               ; bytes of the menu area
%include "contract.inc"                  ; MENU_VERSION, the signatures, MOUSE_HOOK_SERIAL, the PC

start:
        jmp     install

; ---------------------------------------------------------------------------
; Resident part
; ---------------------------------------------------------------------------
oldMouseHandler     dd 0                    ; int 33h before us
serialVector        db 0Ch                  ; vector we hook: 0Ch or 0Bh
uartBase            dw 3F8h                 ; our port's UART
irqBit              db 10h                  ; our bit in the 8259 mask

; The four words the loader reads below the serial handler's entry.
        dw      MENU_CAPACITY
        dw      SERIAL_SIGNATURE_1
        dw      SERIAL_SIGNATURE_2
menuSegment:
        dw      0                           ; set by install

; serialHandler: IRQ3 or IRQ4. Reads the UART's identification and data
; registers, which clears whatever it was signalling, and ends the
; interrupt at the 8259.
;   all registers kept
serialHandler:
%if serialHandler - menuSegment != 2
  %error "the signature words must end at the serial handler's entry"
%endif
        push    ax
        push    dx
        mov     dx, [cs:uartBase]
        add     dx, UART_IIR            ; DX = interrupt identification
        in      al, dx
        sub     dx, UART_IIR            ; DX = received data
        in      al, dx
        mov     al, END_OF_INTERRUPT
        out     PIC_COMMAND, al
        pop     dx
        pop     ax
        iret

; The two words the loader reads below the interrupt 33h entry.
        dw      MOUSE_SIGNATURE_1
        dw      MOUSE_SIGNATURE_2

; mouseHandler: interrupt 33h.
;   call with: AX = 0053h: hook our serial vector; any other AX goes on to
;              the previous handler, or returns at once when there was none
;   returns:   (0053h) all registers kept
mouseHandler:
        cmp     ax, MOUSE_HOOK_SERIAL
        je      .hook
        cmp     word [cs:oldMouseHandler + 2], 0
        je      .none                   ; no previous handler (vector 0000:0000)
        jmp     far [cs:oldMouseHandler]
.none:
        iret
.hook:
        call    hookSerialVector
        iret

; hookSerialVector: points our serial vector at serialHandler.
;   call with: nothing
;   returns:   all registers kept
hookSerialVector:
        push    ax
        push    bx
        push    ds
        xor     ax, ax
        mov     ds, ax                  ; DS = interrupt table
        mov     bl, [cs:serialVector]
        xor     bh, bh
        shl     bx, 1
        shl     bx, 1                   ; BX = the vector's offset
        pushf
        cli                             ; never half a vector
        mov     word [bx], serialHandler
        mov     [bx + 2], cs
        popf
        pop     ds
        pop     bx
        pop     ax
        ret

; ---------------------------------------------------------------------------
; Installation (stays in memory too; it is small)
; ---------------------------------------------------------------------------
alreadyMessage      db "TESTDRV is already resident.", 13, 10, "$"
usageMessage        db "Usage: TESTDRV [/1 | /2] [/L]", 13, 10, "$"
firstPortMessage    db "TESTDRV resident on the first serial port (IRQ4)", 13, 10, "$"
secondPortMessage   db "TESTDRV resident on the second serial port (IRQ3)", 13, 10, "$"
lateHook            db 0                    ; 1: /L given

install:
        ; DS = ES = CS = our PSP's segment, as DOS starts a .COM program.
        cld
        call    readOptions             ; sets the port and lateHook, or ends
        call    refuseSecondCopy        ; ends when a driver already answers

        ; Remember the interrupt 33h handler we go on to, then take it.
        mov     ax, 3533h
        int     21h                     ; ES:BX = previous int 33h handler
        mov     [oldMouseHandler], bx
        mov     [oldMouseHandler + 2], es
        mov     dx, mouseHandler        ; DS:DX = our handler
        mov     ax, 2533h
        int     21h

        ; The menu area: zero, with our version word at offset 2.
        mov     ax, menuArea            ; paragraph-aligned
        mov     cl, 4
        shr     ax, cl
        mov     bx, cs
        add     ax, bx                  ; AX = menu area's segment
        mov     [menuSegment], ax
        mov     es, ax                  ; ES:DI = menu area
        xor     di, di
        mov     cx, MENU_CAPACITY / 2
        xor     ax, ax
        rep     stosw
        mov     word [es:2], MENU_VERSION

        ; No menus yet: keep our IRQ masked until a menu program loads some.
        pushf
        cli
        in      al, PIC_MASK
        or      al, [irqBit]
        out     PIC_MASK, al
        popf

        cmp     byte [lateHook], 0
        jne     .announce
        call    hookSerialVector
.announce:
        mov     dx, firstPortMessage
        cmp     byte [serialVector], 0Ch
        je      .print
        mov     dx, secondPortMessage
.print:
        mov     ah, 09h
        int     21h

        ; Give back the environment and stay: everything up to the end of
        ; the menu area.
        mov     es, [PSP_ENVIRONMENT]
        mov     ah, 49h
        int     21h
        mov     dx, residentEnd + 15
        mov     cl, 4
        shr     dx, cl                  ; DX = paragraphs from the PSP
        mov     ax, 3100h
        int     21h

; readOptions: reads /1, /2 and /L (either case, "-" as well as "/") from
; the command tail. Anything else prints the usage line and ends.
;   call with: DS = our PSP
;   returns:   serialVector, uartBase, irqBit, lateHook set; AX, CX, SI changed
readOptions:
        mov     si, PSP_TAIL
        lodsb
        mov     cl, al
        xor     ch, ch                  ; CX = characters in the tail
.next:
        jcxz    .done
        lodsb
        dec     cx
        cmp     al, ' '
        je      .next
        cmp     al, 9
        je      .next
        cmp     al, 13
        je      .done
        cmp     al, '/'
        je      .option
        cmp     al, '-'
        jne     .usage
.option:
        jcxz    .usage
        lodsb
        dec     cx
        and     al, 0DFh                ; upper case (digits lose bit 5)
        cmp     al, '1' & 0DFh
        je      .first
        cmp     al, '2' & 0DFh
        je      .second
        cmp     al, 'L'
        jne     .usage
        mov     byte [lateHook], 1
        jmp     .next
.first:
        mov     byte [serialVector], 0Ch
        mov     word [uartBase], 3F8h
        mov     byte [irqBit], 10h
        jmp     .next
.second:
        mov     byte [serialVector], 0Bh
        mov     word [uartBase], 2F8h
        mov     byte [irqBit], 08h
        jmp     .next
.done:
        ret
.usage:
        mov     dx, usageMessage
        mov     ah, 09h
        int     21h
        mov     ax, 4C01h
        int     21h

; refuseSecondCopy: ends the program when interrupt 33h already leads to a
; handler with our signature.
;   call with: nothing
;   returns:   AX, BX, ES changed
refuseSecondCopy:
        mov     ax, 3533h
        int     21h                     ; ES:BX = current int 33h handler
        cmp     word [es:bx - 4], MOUSE_SIGNATURE_1
        jne     .none
        cmp     word [es:bx - 2], MOUSE_SIGNATURE_2
        jne     .none
        mov     dx, alreadyMessage
        mov     ah, 09h
        int     21h
        mov     ax, 4C01h
        int     21h
.none:
        ret

; ---------------------------------------------------------------------------
; The menu area lies beyond the end of the file; DOS gives a .COM program
; all free memory, and the resident size keeps it.
; ---------------------------------------------------------------------------
        section .bss align=16
menuArea:
        resb    MENU_CAPACITY
residentEnd:
