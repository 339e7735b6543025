; handler.asm - a test-only event handler for ALTDRIVE's function 0Ch.
; Loaded by the tests as a flat image at offset 0 of a segment of its own;
; the driver calls `handler` far. Each call is logged with the registers it
; came with, the stack it ran on, its flags and how deep the calls were
; nested; it may make one interrupt 33h call of its own and spin for a
; while, so that the tests can see calls from inside and bytes arriving
; while it runs.
;
; Layout (offsets in its segment):
;   0000h  handler (far entry)
;   0100h  count          word: calls logged
;   0102h  depth          word: calls running now
;   0104h  callInside     word: AX of an int 33h call made inside; 0: none
;   0106h  insideResult   word: AX that call returned
;   0108h  spin           word: loop rounds spent in each call
;   0110h  log            LOG_ENTRIES entries of ENTRY_SIZE bytes: AX, BX,
;                         CX, DX, SI, DI, DS, SS, SP (at entry), flags,
;                         depth (1 unless re-entered)

        cpu     8086
        bits    16
        org     0

LOG_ENTRIES         equ 64
ENTRY_SIZE          equ 22

; handler: the event handler.
;   call with: the driver's registers (AX events, BX buttons, CX, DX
;              position, SI, DI mickeys, DS driver)
;   returns:   far; AX, BX, CX, DX, SI, DI changed
handler:
        push    ds
        push    cs
        pop     ds                      ; DS = ours
        mov     [saved + 0], ax
        mov     [saved + 2], bx
        mov     [saved + 4], cx
        mov     [saved + 6], dx
        mov     [saved + 8], si
        mov     [saved + 10], di
        pop     ax
        push    ax
        mov     [saved + 12], ax        ; the caller's DS
        mov     [saved + 14], ss
        mov     ax, sp
        add     ax, 2
        mov     [saved + 16], ax        ; SP as the call left it
        pushf
        pop     ax
        mov     [saved + 18], ax
        inc     word [depth]
        mov     ax, [depth]
        mov     [saved + 20], ax
        mov     ax, [count]
        cmp     ax, LOG_ENTRIES
        jae     .full
        inc     word [count]
        mov     bx, ENTRY_SIZE
        mul     bx
        add     ax, log
        mov     di, ax                  ; ES:DI = the entry
        push    es
        push    cs
        pop     es
        mov     si, saved
        mov     cx, ENTRY_SIZE / 2
        cld
        rep     movsw
        pop     es
.full:
        mov     ax, [callInside]
        or      ax, ax
        jz      .spin
        int     33h
        mov     [insideResult], ax
.spin:
        mov     cx, [spin]
        jcxz    .leave
.round:
        loop    .round
.leave:
        dec     word [depth]
        pop     ds
        retf

saved               times ENTRY_SIZE db 0

        times 100h - ($ - $$) db 0
count               dw 0
depth               dw 0
callInside          dw 0
insideResult        dw 0
spin                dw 0
        times 110h - ($ - $$) db 0
log:
%if log - $$ != 110h || count - $$ != 100h
  %error "the tests read the log at fixed offsets"
%endif
