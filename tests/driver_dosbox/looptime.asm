; looptime.asm - LOOPTIME.COM, a test-only DOS program: how fast the CPU is,
; in iterations of LOOP per BIOS clock tick, so that a test can show that
; an emulated CPU runs no faster than the 4.77 MHz 8088 of an IBM PC/XT.
;
; Usage: LOOPTIME        prints "LOOP per tick: N" and CR LF
;
; On a 4.77 MHz 8088 a taken LOOP costs 17 clocks: 4,772,727 / 17 /
; 18.2065 ticks a second = 15,420 iterations a tick. It waits for a tick to
; begin, then counts iterations in chunks of CHUNK until MEASURED_TICKS more
; ticks have passed (the check between chunks adds well under one percent),
; and prints the count divided by MEASURED_TICKS.

        cpu     8086
        bits    16
        org     100h

BIOS_DATA           equ 40h
BIOS_TICKS          equ 6Ch
CHUNK               equ 500                 ; iterations between clock reads
MEASURED_TICKS      equ 18                  ; about a second

start:
        mov     ax, BIOS_DATA
        mov     es, ax                  ; ES = BIOS data
        mov     bx, [es:BIOS_TICKS]
.edge:
        cmp     bx, [es:BIOS_TICKS]
        je      .edge                   ; a tick begins
        mov     bx, [es:BIOS_TICKS]
        add     bx, MEASURED_TICKS      ; BX = when to stop
        xor     si, si
        xor     di, di                  ; DI:SI = chunks run
.chunk:
        mov     cx, CHUNK
.spin:
        loop    .spin
        add     si, 1
        adc     di, 0
        cmp     bx, [es:BIOS_TICKS]
        jne     .chunk
        mov     ax, si
        mov     dx, di
        mov     cx, CHUNK
        call    multiply                ; DX:AX = iterations
        mov     cx, MEASURED_TICKS
        div     cx                      ; AX = iterations a tick (below 65536 * 18)
        push    ax
        mov     dx, label
        mov     ah, 09h
        int     21h
        pop     ax
        xor     dx, dx                  ; DX:AX = iterations a tick
        call    printNumber
        mov     dx, lineEnd
        mov     ah, 09h
        int     21h
        int     20h

; multiply: DX:AX times CX, where the product fits in 32 bits.
;   returns: DX:AX = product; BX kept; SI, DI changed
multiply:
        mov     si, dx                  ; SI = high word
        mul     cx                      ; DX:AX = low word * CX
        mov     di, dx
        xchg    ax, si                  ; AX = high word, SI = low product
        mul     cx                      ; AX = high word * CX (fits)
        add     ax, di
        mov     dx, ax
        mov     ax, si
        ret

%include "print_decimal.inc"

label               db "LOOP per tick: $"
lineEnd             db 13, 10, "$"
