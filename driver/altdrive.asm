; altdrive.asm - ALTDRIVE.COM, the resident serial-mouse driver for programs
; that use the mouse themselves: the interrupt 33h programming interface
; (position, buttons, limits, cursor, event handler) on the serial mouse
; that VARNEL reads for menus.
;
; Usage: ALTDRIVE [/1 | /2 | /D] [/7 | /8] [/U]
;
; Memory map of the resident driver (offsets in its PSP segment):
;
;   0000h  PSP (its environment is given back to DOS)
;   0100h  jump to the installer (not used once resident)
;   0103h  driverId: "ALTDRIVE" - how /U and a second start know us
;          stateStart .. stateEnd: everything function 16h saves (limits,
;          position, counters, handler, cursor shapes, video mode facts)
;          the drawn cursor and the cells or bytes under it
;          serialHandler (IRQ4 or IRQ3), from serial.inc, with its receive
;          ring and the deferred work's stack; handlePacket
;          mouseHandler (interrupt 33h) and its function table
;          the cursor routines
;   RESIDENT_END (paragraph-aligned): the installer, given back to DOS.
;
; The serial half is shared with VARNEL: pc.inc, serial.inc (resident) and
; serial_setup.inc (installing). Unlike VARNEL this driver carries none of
; the words menu programs look for below its entries, so a menu program
; never copies menus into it; and it takes interrupt 33h whole, over any
; handler that was there, so a program's calls reach this driver and no
; other.
;
; Coordinates are virtual, as that interface defines them: 640 wide in every
; mode, 200 high except the 350- and 480-line modes; in text modes a cell is
; 8x8 (16x8 with 40 columns) and positions are reported rounded down to the
; cell. Handlers run with interrupts off except the event handler, which the
; deferred work of the serial interrupt calls with interrupts on, on the
; driver's own stack, never twice at once.

        cpu     8086
        bits    16
        org     100h

%define DRIVER_NAME "ALTDRIVE"           ; in the messages of the shared halves
%include "pc.inc"

FUNCTION_COUNT      equ 25h                 ; functions 00h-24h have table entries
VERSION_MAJOR       equ 6                   ; function 24h: the interface level
VERSION_MINOR       equ 0                   ;   whose functions this driver offers
MOUSE_TYPE_SERIAL   equ 2                   ; function 24h, CH

; int 33h button bits (BX of functions 03h, 05h, 06h, of the event handler)
MOUSE_LEFT          equ 1
MOUSE_RIGHT         equ 2
MOUSE_MIDDLE        equ 4
BUTTON_COUNT        equ 3                   ; left, right, middle: indexes 0, 1, 2

; event bits (call mask of function 0Ch, AX of the event handler)
EVENT_MOVED         equ 01h
EVENT_LEFT_DOWN     equ 02h                 ; button i: down 2 << 2i, up 4 << 2i

DEFAULT_RATIO_X     equ 8                   ; mickeys per 8 pixels
DEFAULT_RATIO_Y     equ 16
DEFAULT_THRESHOLD   equ 64                  ; mickeys per second for double speed
TICKS_PER_SECOND    equ 18                  ; BIOS ticks, rounded down
HIDE_FLOOR          equ -32000              ; hide counter stops here
DEFAULT_TEXT_SCREEN equ 77FFh               ; software text cursor: AND mask
DEFAULT_TEXT_CURSOR equ 7700h               ;   and XOR mask (inverts the colours)

; What the current video mode is to the cursor (screenKind).
SCREEN_NONE         equ 0                   ; no cursor drawn (modes not ours)
SCREEN_TEXT         equ 1
SCREEN_CGA          equ 2                   ; B800h, even rows at 0, odd at 2000h
SCREEN_PLANAR       equ 3                   ; A000h, four planes (EGA, VGA)
SCREEN_LINEAR       equ 4                   ; A000h, mode 13h: a byte a pixel
LINEAR_WIDTH        equ 320                 ; mode 13h: pixels (bytes) of a row
LINEAR_MAX_ROW      equ 199
LINEAR_CURSOR_COLOUR equ 0Fh                ; cursor bits: white in the BIOS palette
CGA_ODD_ROWS        equ 2000h
CURSOR_ROWS         equ 16                  ; graphics cursor: 16x16 masks
CURSOR_BYTES        equ 3                   ; a 16-bit mask row touches 3 bytes
PLANES              equ 4

; EGA and VGA ports (SEQUENCER, GRAPHICS_CONTROL and their registers, from
; contract.inc). Their registers cannot be read back, so the cursor
; routines assume the BIOS settings between calls (write mode 0, no logical
; function, all bits, no set/reset) and leave them so.

; The caller's registers as mouseHandler pushes them; functions read their
; arguments there and leave their results there.
FRAME_AX            equ 0
FRAME_BX            equ 2
FRAME_CX            equ 4
FRAME_DX            equ 6
FRAME_SI            equ 8
FRAME_DI            equ 10
FRAME_ES            equ 16

start:
        jmp     install

; ---------------------------------------------------------------------------
; Resident variables
; ---------------------------------------------------------------------------
driverId            db "ALTDRIVE"           ; a second start and /U look here
DRIVER_ID_LENGTH    equ 8
%if driverId - $$ != 3
  %error "driverId must stay at 103h: /U of a later build reads it there"
%endif
oldMouse            dd 0                    ; int 33h before us (given back by /U)
disabled            db 0                    ; 1 from function 1Fh until 20h

; Everything from stateStart to stateEnd is the state functions 16h and 17h
; save and restore; function 15h reports its size.
stateStart:
hideCount           dw -1                   ; 0: cursor shown; below 0: hidden
positionX           dw 0                    ; virtual, not rounded to the cell
positionY           dw 0
remainderX          dw 0                    ; mickeys * 8 not yet a pixel
remainderY          dw 0
minX                dw 0                    ; limits of functions 07h and 08h
maxX                dw 639
minY                dw 0
maxY                dw 199
ratioX              dw DEFAULT_RATIO_X      ; mickeys per 8 pixels
ratioY              dw DEFAULT_RATIO_Y
threshold           dw DEFAULT_THRESHOLD    ; mickeys per second for double speed
speedTick           dw 0                    ; BIOS tick of the speed sum
speedSum            dw 0                    ; mickeys moved within that tick
buttonState         dw 0                    ; MOUSE_* bits
pressCount          dw 0, 0, 0              ; per button since function 05h
pressX              dw 0, 0, 0              ; position of the last press
pressY              dw 0, 0, 0
releaseCount        dw 0, 0, 0              ; per button since function 06h
releaseX            dw 0, 0, 0
releaseY            dw 0, 0, 0
motionX             dw 0                    ; mickeys since function 0Bh
motionY             dw 0
rawX                dw 0                    ; mickeys since the reset, for SI/DI
rawY                dw 0                    ;   of the event handler
callMask            dw 0                    ; events the handler wants
eventHandler        dd 0                    ; its far address; 0: none
hotSpotX            dw 0                    ; graphics cursor: hot spot in the
hotSpotY            dw 0                    ;   16x16 shape
screenMask          times CURSOR_ROWS dw 0  ; AND masks, row by row, bit 15 left
cursorMask          times CURSOR_ROWS dw 0  ; XOR masks
textHardware        db 0                    ; 1: the text cursor is the CRTC's
textScreenMask      dw DEFAULT_TEXT_SCREEN  ; software text cursor: AND with the cell
textCursorMask      dw DEFAULT_TEXT_CURSOR  ;   then XOR
regionActive        db 0                    ; 1: a conditional-off region is set
regionLeft          dw 0
regionTop           dw 0
regionRight         dw 0
regionBottom        dw 0
displayPage         dw 0                    ; text page the cursor is drawn in
videoMode           db 0FFh                 ; BIOS mode at the last reset
screenKind          db SCREEN_NONE
xShift              db 0                    ; x rounded down to 1 << xShift
yShift              db 0                    ; y rounded down to 1 << yShift
bitShift            db 0                    ; graphics: bit of x = x >> bitShift
screenMaxX          dw 639
screenMaxY          dw 199
videoSegment        dw COLOUR_TEXT
bytesPerRow         dw 160
pageSize            dw 4096                 ; bytes of a text page
stateEnd:
STATE_SIZE          equ stateEnd - stateStart

; The cursor on the screen now; not part of the saved state, because it
; describes the screen rather than the settings.
cursorDrawn         db 0                    ; SCREEN_* of what is drawn; 0 none
drawnMode           db 0                    ; BIOS mode it was drawn in
drawnOffset         dw 0                    ; text: the cell's offset
drawnLeft           dw 0                    ; graphics: bit of the shape's left
drawnTop            dw 0                    ;   edge and its top row
underCell           dw 0                    ; text: the cell under the cursor
UNDER_BYTES         equ CURSOR_ROWS * CURSOR_ROWS ; mode 13h: a byte per pixel
%if PLANES * CURSOR_ROWS * CURSOR_BYTES > UNDER_BYTES
  %error "the bytes under the cursor must hold the four planes' rows too"
%endif
underBytes          times UNDER_BYTES db 0  ; graphics: planes' bytes or 13h pixels

; The default graphics cursor: an arrow pointing up and left, hot spot at
; its tip.
arrowScreen         dw 3FFFh, 1FFFh, 0FFFh, 07FFh, 03FFh, 01FFh, 00FFh, 007Fh
                    dw 003Fh, 001Fh, 01FFh, 10FFh, 30FFh, 0F87Fh, 0F87Fh, 0FC3Fh
arrowCursor         dw 0000h, 4000h, 6000h, 7000h, 7800h, 7C00h, 7E00h, 7F00h
                    dw 7F80h, 7C00h, 6C00h, 4600h, 0600h, 0300h, 0300h, 0000h

%include "serial.inc"

; ---------------------------------------------------------------------------
; handlePacket: one packet from the mouse. Moves the position, counts
; presses and releases, moves the cursor, then calls the event handler
; when an event it asked for happened.
;   call with: BL = buttons down (BUTTON_*), CX = horizontal counts, DX =
;              vertical counts (down positive), DS = driver, interrupts on
;   returns:   AX, BX, CX, DX, SI, DI, BP, ES changed
; ---------------------------------------------------------------------------
handlePacket:
        cmp     byte [disabled], 0
        jne     .done                   ; 1Fh: the mouse is off until 20h
        xor     bh, bh
        mov     al, bl
        and     al, BUTTON_LEFT
        test    bl, BUTTON_RIGHT
        jz      .noRight
        or      al, MOUSE_RIGHT
.noRight:
        test    bl, BUTTON_MIDDLE
        jz      .noMiddle
        or      al, MOUSE_MIDDLE
.noMiddle:
        xor     ah, ah
        mov     bx, ax                  ; BX = MOUSE_* buttons
        xor     bp, bp                  ; BP = events
        mov     ax, cx
        or      ax, dx
        jz      .buttons
        or      bp, EVENT_MOVED
        push    bx
        call    moveBy
        pop     bx
.buttons:
        mov     ax, [buttonState]
        mov     [buttonState], bx
        xor     ax, bx                  ; AX = buttons that changed
        xor     si, si                  ; SI = button index * 2
        mov     cx, EVENT_LEFT_DOWN     ; CX = its press event
        mov     dx, MOUSE_LEFT          ; DX = its bit
.button:
        test    ax, dx
        jz      .nextButton
        test    bx, dx
        jz      .released
        or      bp, cx
        inc     word [pressCount + si]
        call    roundedPosition         ; DI = x, DX = y
        mov     [pressX + si], di
        mov     [pressY + si], dx
        jmp     short .restoreBit
.released:
        push    cx
        shl     cx, 1
        or      bp, cx                  ; its release event
        pop     cx
        inc     word [releaseCount + si]
        call    roundedPosition
        mov     [releaseX + si], di
        mov     [releaseY + si], dx
.restoreBit:
        mov     dx, MOUSE_LEFT          ; DX = the bit of button SI / 2 again
        push    cx
        mov     cx, si
        shr     cx, 1
        shl     dx, cl
        pop     cx
.nextButton:
        shl     cx, 1
        shl     cx, 1
        shl     dx, 1
        add     si, 2
        cmp     si, BUTTON_COUNT * 2
        jb      .button
        test    bp, EVENT_MOVED
        jz      .call
        call    refreshCursor
.call:
        and     bp, [callMask]
        jz      .done
        mov     ax, [eventHandler]
        or      ax, [eventHandler + 2]
        jz      .done
        call    roundedPosition
        mov     cx, di                  ; CX = x
        mov     ax, bp                  ; AX = events
        mov     bx, [buttonState]
        mov     si, [rawX]
        mov     di, [rawY]
        push    ds
        call    far [eventHandler]      ; DS = driver, as the interface says
        pop     ds
        cld
.done:
        ret

; moveBy: mickeys into the counters and the position (ratio, double speed,
; limits).
;   call with: CX = horizontal mickeys, DX = vertical mickeys, DS = driver
;   returns:   AX, BX, CX, DX, SI, DI changed
moveBy:
        add     [motionX], cx
        add     [motionY], dx
        add     [rawX], cx
        add     [rawY], dx
        push    es
        mov     ax, BIOS_DATA
        mov     es, ax
        mov     ax, [es:BIOS_TICKS]     ; AX = now
        pop     es
        cmp     ax, [speedTick]
        je      .sameTick
        mov     [speedTick], ax
        mov     word [speedSum], 0
.sameTick:
        mov     ax, cx
        call    magnitude
        mov     bx, ax
        mov     ax, dx
        call    magnitude
        add     ax, bx
        add     ax, [speedSum]
        jnc     .sum
        mov     ax, 0FFFFh
.sum:
        mov     [speedSum], ax          ; AX = mickeys within this tick
        mov     bx, TICKS_PER_SECOND
        push    dx
        mul     bx                      ; DX:AX = mickeys per second
        or      dx, dx
        pop     dx
        jnz     .double
        cmp     ax, [threshold]
        jbe     .convert
.double:
        shl     cx, 1
        shl     dx, 1
.convert:
        push    dx
        mov     ax, cx
        mov     si, remainderX
        mov     bx, [ratioX]
        call    mickeysToPixels         ; AX = pixels
        add     ax, [positionX]
        mov     bx, [minX]
        mov     cx, [maxX]
        call    clamp
        mov     [positionX], ax
        pop     ax
        mov     si, remainderY
        mov     bx, [ratioY]
        call    mickeysToPixels
        add     ax, [positionY]
        mov     bx, [minY]
        mov     cx, [maxY]
        call    clamp
        mov     [positionY], ax
        ret

; magnitude: the absolute value.
;   call with: AX = signed number
;   returns:   AX = its size
magnitude:
        or      ax, ax
        jns     .done
        neg     ax
.done:
        ret

; mickeysToPixels: counts on one axis into pixels at ratio mickeys per 8
; pixels; what does not make a whole pixel waits in the axis's remainder.
;   call with: AX = mickeys, BX = ratio (1 or more), SI = its remainder word
;   returns:   AX = pixels; DX changed
; The sum is a double word: with ratios up to 32767 the remainder and a
; packet's counts (at most 512 mickeys doubled, times 8) overflow a word.
; The quotient always fits: it is at most 4096 / ratio + 1 pixels.
mickeysToPixels:
        push    cx
        mov     dx, 8
        imul    dx                      ; DX:AX = mickeys * 8
        mov     cx, dx
        xchg    ax, cx                  ; AX:CX = mickeys * 8
        push    ax
        mov     ax, [si]
        cwd                             ; DX:AX = the remainder
        add     cx, ax
        pop     ax
        adc     dx, ax                  ; DX:CX = mickeys * 8 + remainder
        mov     ax, cx
        idiv    bx                      ; AX = pixels, DX = what is left over
        mov     [si], dx
        pop     cx
        ret

; clamp: a number into a range.
;   call with: AX = number, BX = lowest, CX = highest (signed)
;   returns:   AX within BX..CX
clamp:
        cmp     ax, bx
        jge     .notBelow
        mov     ax, bx
.notBelow:
        cmp     ax, cx
        jle     .done
        mov     ax, cx
.done:
        ret

; roundedPosition: the position as the interface reports it, rounded down
; to the cell in text modes and to the pixel in 320-pixel modes.
;   call with: DS = driver
;   returns:   DI = x, DX = y
roundedPosition:
        push    cx
        push    ax
        mov     cl, [xShift]
        mov     ax, 0FFFFh
        shl     ax, cl                  ; AX = x's rounding mask
        and     ax, [positionX]
        mov     di, ax
        mov     cl, [yShift]
        mov     ax, 0FFFFh
        shl     ax, cl
        and     ax, [positionY]
        mov     dx, ax
        pop     ax
        pop     cx
        ret

; frontEndWork: nothing of its own waits for the deferred run.
;   returns: CF clear, interrupts as they were (off)
frontEndWork:
        clc
        ret

; ---------------------------------------------------------------------------
; mouseHandler: interrupt 33h, AX = function. Every function of the table
; runs with interrupts off, so that a mouse packet never finds the cursor
; half drawn; functions without an entry return with every register as it
; was. The handler that was there before is never called: two drivers
; answering for one mouse would disagree about it.
;   call with: AX = function, further registers as the function says
;   returns:   as the function says; registers it does not name are kept
; ---------------------------------------------------------------------------
mouseHandler:
        cli
        cmp     ax, FUNCTION_COUNT
        jae     .unknown
        push    es
        push    ds
        push    bp
        push    di
        push    si
        push    dx
        push    cx
        push    bx
        push    ax
        mov     bp, sp                  ; SS:BP = the caller's registers (FRAME_*)
        mov     bx, cs
        mov     ds, bx                  ; DS = driver
        cld                             ; the caller's flag comes back with iret
        mov     bx, ax
        shl     bx, 1
        call    [functionTable + bx]
        pop     ax
        pop     bx
        pop     cx
        pop     dx
        pop     si
        pop     di
        pop     bp
        pop     ds
        pop     es
.unknown:
        iret

functionTable:
        dw      resetDriver             ; 00h reset and status
        dw      showCursor              ; 01h
        dw      hideCursor              ; 02h
        dw      getStatus               ; 03h position and buttons
        dw      setPosition             ; 04h
        dw      getPressData            ; 05h
        dw      getReleaseData          ; 06h
        dw      setLimitsX              ; 07h
        dw      setLimitsY              ; 08h
        dw      setGraphicsCursor       ; 09h
        dw      setTextCursor           ; 0Ah
        dw      readMotion              ; 0Bh
        dw      setEventHandler         ; 0Ch
        dw      noFunction              ; 0Dh light pen emulation on
        dw      noFunction              ; 0Eh light pen emulation off
        dw      setRatio                ; 0Fh
        dw      setConditionalOff       ; 10h
        dw      noFunction              ; 11h not of this interface level
        dw      noFunction              ; 12h
        dw      setThreshold            ; 13h
        dw      swapEventHandler        ; 14h
        dw      getStateSize            ; 15h
        dw      saveState               ; 16h
        dw      restoreState            ; 17h
        dw      setAlternateHandler     ; 18h
        dw      getAlternateHandler     ; 19h
        dw      setSensitivity          ; 1Ah
        dw      getSensitivity          ; 1Bh
        dw      noFunction              ; 1Ch interrupt rate (bus mice only)
        dw      setPage                 ; 1Dh
        dw      getPage                 ; 1Eh
        dw      disableDriver           ; 1Fh
        dw      enableDriver            ; 20h
        dw      resetDriver             ; 21h software reset
        dw      noFunction              ; 22h set language: English only
        dw      getLanguage             ; 23h
        dw      getVersion              ; 24h
%if ($ - functionTable) / 2 != FUNCTION_COUNT
  %error "the function table must have one entry per function number"
%endif

; Each function: call with SS:BP = the caller's registers (FRAME_*), DS =
; driver, interrupts off; returns results in that frame; AX, BX, CX, DX,
; SI, DI, ES may change.

; 00h and 21h: reset. Forgets everything set before and reads the video
; mode again: cursor hidden (counter -1) in the middle of the screen,
; limits the whole screen, arrow and default text masks, no handler, no
; region, ratios 8 and 16, threshold 64, counters 0.
;   returns: AX = FFFFh (a driver is there), BX = buttons (2 or 3)
resetDriver:
        call    forgetOrErase
        push    ds
        pop     es
        mov     di, stateStart
        mov     cx, STATE_SIZE
        xor     al, al
        rep     stosb                   ; ES = DS = driver
        call    readVideoMode
        dec     word [hideCount]        ; -1: hidden
        mov     word [ratioX], DEFAULT_RATIO_X
        mov     word [ratioY], DEFAULT_RATIO_Y
        mov     word [threshold], DEFAULT_THRESHOLD
        mov     word [textScreenMask], DEFAULT_TEXT_SCREEN
        mov     word [textCursorMask], DEFAULT_TEXT_CURSOR
        mov     si, arrowScreen
        mov     di, screenMask
        mov     cx, CURSOR_ROWS * 2
        rep     movsw                   ; both arrow masks
        mov     ax, [screenMaxX]
        mov     [maxX], ax
        inc     ax
        shr     ax, 1
        mov     [positionX], ax
        mov     ax, [screenMaxY]
        mov     [maxY], ax
        inc     ax
        shr     ax, 1
        mov     [positionY], ax
        mov     word [bp + FRAME_AX], 0FFFFh
        call    buttonCount
        mov     [bp + FRAME_BX], ax
noFunction:
        ret

; buttonCount: what reset reports. A 5-byte mouse has three buttons; a
; 3-byte mouse two (a middle button it reports in a fourth byte is still
; counted in BX of function 03h and the events).
;   returns: AX = 2 or 3
buttonCount:
        mov     ax, 3
        cmp     byte [protocol], PROTOCOL_5_BYTE
        je      .done
        dec     ax
.done:
        ret

; 01h: show. The counter goes up towards 0 (never above); at 0 the cursor
; is drawn. Clears a conditional-off region.
showCursor:
        mov     byte [regionActive], 0
        cmp     word [hideCount], 0
        jge     .draw
        inc     word [hideCount]
.draw:
        jmp     refreshCursor

; 02h: hide. The counter goes down; every hide needs a show.
hideCursor:
        cmp     word [hideCount], HIDE_FLOOR
        jle     .erase
        dec     word [hideCount]
.erase:
        jmp     refreshCursor

; 03h: returns BX = buttons (1 left, 2 right, 4 middle), CX = x, DX = y.
getStatus:
        mov     ax, [buttonState]
        mov     [bp + FRAME_BX], ax
storePosition:
        call    roundedPosition
        mov     [bp + FRAME_CX], di
        mov     [bp + FRAME_DX], dx
        ret

; 04h: CX = x, DX = y; kept within the limits.
setPosition:
        mov     ax, [bp + FRAME_CX]
        mov     [positionX], ax
        mov     ax, [bp + FRAME_DX]
        mov     [positionY], ax
        mov     word [remainderX], 0
        mov     word [remainderY], 0
clampAndRefresh:
        mov     ax, [positionX]
        mov     bx, [minX]
        mov     cx, [maxX]
        call    clamp
        mov     [positionX], ax
        mov     ax, [positionY]
        mov     bx, [minY]
        mov     cx, [maxY]
        call    clamp
        mov     [positionY], ax
        jmp     refreshCursor

; 05h and 06h: BX = button (0 left, 1 right, 2 middle). Returns AX =
; buttons down now, BX = presses (releases) since the last call, which
; starts counting again, CX, DX = where the last one happened. Another
; button number gives counts and position 0.
getPressData:
        mov     si, pressCount
        jmp     short buttonData
getReleaseData:
        mov     si, releaseCount
buttonData:
        mov     ax, [buttonState]
        mov     [bp + FRAME_AX], ax
        xor     ax, ax
        mov     [bp + FRAME_CX], ax
        mov     [bp + FRAME_DX], ax
        mov     bx, [bp + FRAME_BX]
        mov     [bp + FRAME_BX], ax
        cmp     bx, BUTTON_COUNT
        jae     .done
        shl     bx, 1
        add     si, bx                  ; SI = its counter
        xor     ax, ax
        xchg    ax, [si]
        mov     [bp + FRAME_BX], ax
        mov     ax, [si + BUTTON_COUNT * 2]
        mov     [bp + FRAME_CX], ax
        mov     ax, [si + BUTTON_COUNT * 4]
        mov     [bp + FRAME_DX], ax
.done:
        ret
%if pressX - pressCount != BUTTON_COUNT * 2 || pressY - pressCount != BUTTON_COUNT * 4
  %error "buttonData expects count, x, y arrays one after another"
%endif
%if releaseX - releaseCount != BUTTON_COUNT * 2 || releaseY - releaseCount != BUTTON_COUNT * 4
  %error "buttonData expects count, x, y arrays one after another"
%endif

; 07h and 08h: CX = lowest, DX = highest (swapped when given the wrong way
; round); the position is moved inside.
setLimitsX:
        mov     di, minX
        jmp     short setLimits
setLimitsY:
        mov     di, minY
setLimits:
        mov     ax, [bp + FRAME_CX]
        mov     bx, [bp + FRAME_DX]
        cmp     ax, bx
        jle     .ordered
        xchg    ax, bx
.ordered:
        mov     [di], ax
        mov     [di + 2], bx
        jmp     clampAndRefresh
%if maxX - minX != 2 || maxY - minY != 2
  %error "setLimits expects the highest right after the lowest"
%endif

; 09h: BX = hot spot column, CX = hot spot row, ES:DX = 16 AND-mask words
; then 16 XOR-mask words.
setGraphicsCursor:
        call    eraseCursor
        mov     ax, [bp + FRAME_BX]
        mov     [hotSpotX], ax
        mov     ax, [bp + FRAME_CX]
        mov     [hotSpotY], ax
        push    ds
        mov     si, [bp + FRAME_DX]
        mov     ds, [bp + FRAME_ES]     ; DS:SI = the masks
        push    cs
        pop     es
        mov     di, screenMask          ; ES:DI = ours
        mov     cx, CURSOR_ROWS * 2
        rep     movsw
        pop     ds
        jmp     refreshCursor
%if cursorMask - screenMask != CURSOR_ROWS * 2
  %error "setGraphicsCursor copies both masks in one go"
%endif

; 0Ah: BX = 0: software cursor, CX = AND mask, DX = XOR mask for the cell
; (attribute in the high byte, character in the low); BX = 1: the CRTC's
; cursor on the mouse's cell, CX = first scan line, DX = last.
setTextCursor:
        call    eraseCursor
        mov     ax, [bp + FRAME_CX]
        mov     bx, [bp + FRAME_DX]
        cmp     word [bp + FRAME_BX], 0
        jne     .hardware
        mov     byte [textHardware], 0
        mov     [textScreenMask], ax
        mov     [textCursorMask], bx
        jmp     refreshCursor
.hardware:
        mov     byte [textHardware], 1
        mov     ah, CRTC_CURSOR_START
        call    writeCrtc
        mov     al, bl
        mov     ah, CRTC_CURSOR_END
        call    writeCrtc
        jmp     refreshCursor

; 0Bh: returns CX, DX = mickeys moved since the last call (right and down
; positive); counting starts again.
readMotion:
        xor     ax, ax
        xchg    ax, [motionX]
        mov     [bp + FRAME_CX], ax
        xor     ax, ax
        xchg    ax, [motionY]
        mov     [bp + FRAME_DX], ax
        ret

; 0Ch: CX = call mask (1 moved, 2/4 left down/up, 8/16 right, 32/64
; middle), ES:DX = far handler.
setEventHandler:
        mov     ax, [bp + FRAME_CX]
        mov     [callMask], ax
        mov     ax, [bp + FRAME_DX]
        mov     [eventHandler], ax
        mov     ax, [bp + FRAME_ES]
        mov     [eventHandler + 2], ax
        ret

; 14h: as 0Ch, and returns the mask and handler that were set before: CX =
; mask, ES:DX = handler.
swapEventHandler:
        mov     ax, [callMask]
        xchg    ax, [bp + FRAME_CX]
        mov     [callMask], ax
        mov     ax, [eventHandler]
        xchg    ax, [bp + FRAME_DX]
        mov     [eventHandler], ax
        mov     ax, [eventHandler + 2]
        xchg    ax, [bp + FRAME_ES]
        mov     [eventHandler + 2], ax
        ret

; 0Fh: CX = horizontal, DX = vertical mickeys per 8 pixels, 1 to 32767
; as the interface allows. 0 (which would divide by zero) and the values
; from 8000h up (negative to a caller that thinks in signed words) leave
; that ratio as it was.
setRatio:
        mov     ax, [bp + FRAME_CX]
        mov     bx, [bp + FRAME_DX]
setRatios:
        or      ax, ax
        jle     .vertical               ; 0, or 8000h and up
        mov     [ratioX], ax
.vertical:
        or      bx, bx
        jle     .done
        mov     [ratioY], bx
.done:
        ret

; 13h: DX = mickeys per second above which movement counts double.
setThreshold:
        mov     ax, [bp + FRAME_DX]
        mov     [threshold], ax
        ret

; 1Ah: BX, CX = ratios as 0Fh, DX = threshold as 13h.
setSensitivity:
        mov     ax, [bp + FRAME_DX]
        mov     [threshold], ax
        mov     ax, [bp + FRAME_BX]
        mov     bx, [bp + FRAME_CX]
        jmp     short setRatios

; 1Bh: returns BX, CX = ratios, DX = threshold.
getSensitivity:
        mov     ax, [ratioX]
        mov     [bp + FRAME_BX], ax
        mov     ax, [ratioY]
        mov     [bp + FRAME_CX], ax
        mov     ax, [threshold]
        mov     [bp + FRAME_DX], ax
        ret

; 10h: CX = left, DX = top, SI = right, DI = bottom: while the cursor
; touches this region it is hidden (as by one 02h) until the next 01h.
setConditionalOff:
        mov     ax, [bp + FRAME_CX]
        mov     bx, [bp + FRAME_SI]
        cmp     ax, bx
        jle     .columns
        xchg    ax, bx
.columns:
        mov     [regionLeft], ax
        mov     [regionRight], bx
        mov     ax, [bp + FRAME_DX]
        mov     bx, [bp + FRAME_DI]
        cmp     ax, bx
        jle     .rows
        xchg    ax, bx
.rows:
        mov     [regionTop], ax
        mov     [regionBottom], bx
        mov     byte [regionActive], 1
        jmp     refreshCursor

; 15h: returns BX = bytes of the state buffer 16h and 17h use.
getStateSize:
        mov     word [bp + FRAME_BX], STATE_SIZE
        ret

; 16h: ES:DX = buffer: the state is copied there.
saveState:
        mov     es, [bp + FRAME_ES]
        mov     di, [bp + FRAME_DX]     ; ES:DI = the buffer
        mov     si, stateStart
        mov     cx, STATE_SIZE
        rep     movsb
        ret

; 17h: ES:DX = buffer written by 16h: the state comes back, and with it the
; cursor as that state shows it.
restoreState:
        call    eraseCursor
        push    ds
        push    cs
        pop     es
        mov     di, stateStart          ; ES:DI = ours
        mov     si, [bp + FRAME_DX]
        mov     ds, [bp + FRAME_ES]     ; DS:SI = the buffer
        mov     cx, STATE_SIZE
        rep     movsb
        pop     ds
        jmp     refreshCursor

; 1Dh: BX = display page the cursor is drawn in (text modes).
setPage:
        call    eraseCursor
        mov     ax, [bp + FRAME_BX]
        mov     [displayPage], ax
        jmp     refreshCursor

; 1Eh: returns BX = display page.
getPage:
        mov     ax, [displayPage]
        mov     [bp + FRAME_BX], ax
        ret

; 18h: alternate event handlers, called by the state of Shift, Ctrl and
; Alt, are not offered: the call fails as the interface says a driver
; without them fails it.
;   returns: AX = FFFFh
setAlternateHandler:
        mov     word [bp + FRAME_AX], 0FFFFh
        ret

; 19h: CX = call mask of an alternate handler. None is ever set (18h
; fails), so none is found.
;   returns: CX = 0 (not found), BX:DX = 0000:0000
getAlternateHandler:
        xor     ax, ax
        mov     [bp + FRAME_CX], ax
        mov     [bp + FRAME_BX], ax
        mov     [bp + FRAME_DX], ax
        ret

; 1Fh: disable. The cursor goes off the screen and the mouse is ignored
; (no movement, no buttons, no events) until function 20h; every other
; function still answers. The caller gets the interrupt 33h vector from
; before this driver; a program that writes it back leaves this driver
; unreached. Where there was none (0000:0000, which a call would jump
; into), the caller gets a bare IRET here instead: a program that calls it
; finds no driver (AX comes back as it went in).
;   returns: AX = 001Fh (done), ES:BX = the earlier vector
disableDriver:
        call    eraseCursor
        mov     byte [disabled], 1
        mov     ax, [oldMouse]
        mov     bx, [oldMouse + 2]
        mov     cx, ax
        or      cx, bx
        jnz     .earlier
        mov     ax, noDriver
        mov     bx, cs
.earlier:
        mov     [bp + FRAME_BX], ax
        mov     [bp + FRAME_ES], bx
        ret

noDriver:
        iret

; 20h: enable after 1Fh: the mouse counts again and the cursor comes back
; as the hide counter says.
enableDriver:
        mov     byte [disabled], 0
        jmp     refreshCursor

; 23h: returns BX = the language of the driver's messages: 0, English,
; the only one (22h, which would choose another, is accepted and ignored).
getLanguage:
        mov     word [bp + FRAME_BX], 0
        ret

; 24h: returns BH = major version, BL = minor, CH = type (2: serial), CL =
; IRQ.
getVersion:
        mov     word [bp + FRAME_BX], VERSION_MAJOR * 256 + VERSION_MINOR
        mov     cl, 4
        cmp     byte [serialVector], 0Ch
        je      .irq
        mov     cl, 3
.irq:
        mov     ch, MOUSE_TYPE_SERIAL
        mov     [bp + FRAME_CX], cx
        ret

; ---------------------------------------------------------------------------
; The cursor
; ---------------------------------------------------------------------------

; readVideoMode: what the BIOS's current mode means for coordinates and
; for the cursor.
;   call with: DS = driver
;   returns:   screenKind and the mode facts set; AX, BX, CX, ES changed
readVideoMode:
        mov     ax, BIOS_DATA
        mov     es, ax
        mov     al, [es:BIOS_VIDEO_MODE]
        mov     [videoMode], al
        mov     byte [screenKind], SCREEN_NONE
        mov     byte [xShift], 0
        mov     byte [yShift], 0
        mov     byte [bitShift], 0
        mov     word [screenMaxX], 639
        mov     word [screenMaxY], 199
        mov     word [bytesPerRow], 80
        mov     word [videoSegment], GRAPHICS_SEGMENT
        cmp     al, 3
        jbe     .text
        cmp     al, MONO_MODE
        je      .text
        mov     word [videoSegment], COLOUR_TEXT
        cmp     al, 6
        je      .cga
        cmp     al, 5
        ja      .planar
        mov     byte [xShift], 1        ; 320 pixels: 2 virtual columns each
.cga:
        mov     byte [screenKind], SCREEN_CGA
        ret
.planar:
        mov     word [videoSegment], GRAPHICS_SEGMENT
        cmp     al, 13h
        jne     .sixteen
        mov     byte [screenKind], SCREEN_LINEAR
        mov     byte [xShift], 1        ; 320 pixels: 2 virtual columns each
        mov     byte [bitShift], 1      ; a mask bit is a pixel
        ret
.sixteen:
        cmp     al, 0Dh
        jb      .done                   ; modes 8-0Ch: none of ours
        cmp     al, 12h
        ja      .done
        mov     byte [screenKind], SCREEN_PLANAR
        cmp     al, 0Dh
        jne     .not320
        mov     byte [xShift], 1
        mov     byte [bitShift], 1
        mov     word [bytesPerRow], 40
        ret
.not320:
        cmp     al, 0Fh
        jb      .done                   ; 0Eh: 640x200
        mov     word [screenMaxY], 349
        cmp     al, 11h
        jb      .done
        mov     word [screenMaxY], 479
.done:
        ret
.text:
        mov     byte [screenKind], SCREEN_TEXT
        mov     word [videoSegment], COLOUR_TEXT
        cmp     al, MONO_MODE
        jne     .colour
        mov     word [videoSegment], MONO_TEXT
.colour:
        mov     byte [yShift], 3
        mov     ax, [es:BIOS_COLUMNS]
        mov     bx, ax
        shl     bx, 1
        mov     [bytesPerRow], bx
        mov     cl, 3
        cmp     ax, 40
        ja      .cellWidth
        inc     cl                      ; 40 columns: cells 16 wide
.cellWidth:
        mov     [xShift], cl
        shl     ax, cl
        dec     ax
        mov     [screenMaxX], ax        ; 639 for 40 and 80 columns
        mov     al, [es:BIOS_ROWS]      ; rows - 1, or 0 when the BIOS keeps none
        xor     ah, ah
        inc     ax
        cmp     ax, 1
        jne     .rows
        mov     ax, 25
.rows:
        mov     cl, 3
        shl     ax, cl
        dec     ax
        mov     [screenMaxY], ax
        mov     ax, [es:BIOS_PAGE_SIZE]
        mov     [pageSize], ax
        ret

; refreshCursor: puts the cursor where the state says: erased, then drawn
; again at the position unless it is hidden or has entered the
; conditional-off region (which hides it as one 02h would).
;   call with: DS = driver
;   returns:   AX, BX, CX, DX, SI, DI, ES changed
refreshCursor:
        call    eraseCursor
        cmp     byte [regionActive], 0
        je      .shown
        call    cursorInRegion
        jnc     .shown
        mov     byte [regionActive], 0
        cmp     word [hideCount], HIDE_FLOOR
        jle     .shown
        dec     word [hideCount]
.shown:
        cmp     word [hideCount], 0
        jne     .done
        call    drawCursor
.done:
        ret

; cursorInRegion: whether the cursor (its cell, or its 16x16 shape) touches
; the conditional-off region.
;   call with: DS = driver
;   returns:   CF set when it does; AX, BX, CX, DX, DI changed
cursorInRegion:
        call    roundedPosition         ; DI = x, DX = y
        mov     cl, [xShift]
        mov     bx, 1
        shl     bx, cl                  ; BX = a cell's width
        mov     cx, 8                   ; CX = its height
        cmp     byte [screenKind], SCREEN_TEXT
        je      .box
        mov     cl, [bitShift]
        mov     ax, [hotSpotX]
        shl     ax, cl
        sub     di, ax                  ; DI = the shape's left edge
        mov     bx, CURSOR_ROWS
        shl     bx, cl                  ; BX = its width
        sub     dx, [hotSpotY]          ; DX = its top
        mov     cx, CURSOR_ROWS
.box:
        cmp     di, [regionRight]
        jg      .outside
        add     di, bx
        dec     di                      ; DI = right edge
        cmp     di, [regionLeft]
        jl      .outside
        cmp     dx, [regionBottom]
        jg      .outside
        add     dx, cx
        dec     dx                      ; DX = bottom edge
        cmp     dx, [regionTop]
        jl      .outside
        stc
        ret
.outside:
        clc
        ret

; forgetOrErase: before a reset: the cursor is erased, unless the video
; mode changed since it was drawn; then what lies under it belongs to a
; screen that is gone, and is forgotten.
;   call with: DS = driver
;   returns:   AX, BX, CX, DX, SI, DI, ES changed
forgetOrErase:
        mov     ax, BIOS_DATA
        mov     es, ax
        mov     al, [es:BIOS_VIDEO_MODE]
        cmp     al, [drawnMode]
        je      eraseCursor
        mov     byte [cursorDrawn], 0
        ret

; drawCursor: draws the cursor at the position, keeping what it covers. A
; text cursor off the screen (limits set beyond it) is not drawn; graphics
; rows and bytes off the screen are skipped.
;   call with: DS = driver, nothing drawn
;   returns:   AX, BX, CX, DX, SI, DI, ES changed
drawCursor:
        mov     al, [screenKind]
        cmp     al, SCREEN_NONE
        je      .done
        cmp     byte [disabled], 0
        jne     .done                   ; 1Fh: no cursor until 20h
        mov     ah, [videoMode]
        mov     [drawnMode], ah
        cmp     al, SCREEN_TEXT
        je      drawTextCursor
        mov     [cursorDrawn], al
        call    roundedPosition         ; DI = x, DX = y
        mov     cl, [bitShift]
        sar     di, cl
        sub     di, [hotSpotX]
        mov     [drawnLeft], di
        sub     dx, [hotSpotY]
        mov     [drawnTop], dx
        mov     ah, al
        mov     al, 1
        jmp     graphicsCursor
.done:
        ret

; eraseCursor: puts back what the cursor covers, if it is drawn.
;   call with: DS = driver
;   returns:   AX, BX, CX, DX, SI, DI, ES changed
eraseCursor:
        mov     al, [cursorDrawn]
        mov     byte [cursorDrawn], 0
        cmp     al, SCREEN_NONE
        je      .done
        cmp     al, SCREEN_TEXT
        je      eraseTextCursor
        mov     ah, al
        xor     al, al
        jmp     graphicsCursor
.done:
        ret

; drawTextCursor: the software cursor changes the cell by the masks; the
; hardware cursor is moved onto the cell.
;   call with: DS = driver
;   returns:   AX, BX, CX, DX, DI, ES changed
drawTextCursor:
        call    roundedPosition         ; DI = x, DX = y
        cmp     di, [screenMaxX]
        ja      .off                    ; (below 0 counts as above)
        cmp     dx, [screenMaxY]
        ja      .off
        mov     cl, [xShift]
        shr     di, cl
        shl     di, 1                   ; DI = the column's byte
        mov     cl, 3
        shr     dx, cl                  ; DX = row
        mov     ax, [bytesPerRow]
        mul     dx
        add     di, ax
        mov     ax, [pageSize]
        mul     word [displayPage]
        add     di, ax                  ; DI = the cell's offset
        mov     [drawnOffset], di
        mov     byte [cursorDrawn], SCREEN_TEXT
        cmp     byte [textHardware], 0
        jne     .hardware
        mov     es, [videoSegment]
        mov     ax, [es:di]
        mov     [underCell], ax
        and     ax, [textScreenMask]
        xor     ax, [textCursorMask]
        mov     [es:di], ax
.off:
        ret
.hardware:
        shr     di, 1                   ; DI = the cell's number for the CRTC
        jmp     short setCrtcCursor

; eraseTextCursor: the cell gets back what it held; the hardware cursor
; goes back to where the BIOS keeps the text cursor of the active page.
;   call with: DS = driver
;   returns:   AX, BX, CX, DX, DI, ES changed
eraseTextCursor:
        mov     di, [drawnOffset]
        cmp     byte [textHardware], 0
        jne     .hardware
        mov     es, [videoSegment]
        mov     ax, [underCell]
        mov     [es:di], ax
        ret
.hardware:
        mov     ax, BIOS_DATA
        mov     es, ax
        mov     bl, [es:BIOS_ACTIVE_PAGE]
        and     bx, 7
        shl     bx, 1
        mov     cx, [es:BIOS_CURSOR + bx] ; CL = column, CH = row
        mov     al, ch
        xor     ah, ah
        mul     word [es:BIOS_COLUMNS]
        xor     ch, ch
        add     ax, cx
        mov     di, [es:BIOS_PAGE_START]
        shr     di, 1
        add     di, ax                  ; DI = the BIOS cursor's cell
setCrtcCursor:
        mov     ax, di
        mov     al, ah
        mov     ah, CRTC_CURSOR_HIGH
        call    writeCrtc
        mov     ax, di
        mov     ah, CRTC_CURSOR_LOW
        jmp     writeCrtc

; writeCrtc: one register of the display's CRT controller.
;   call with: AH = register, AL = value
;   returns:   DX changed
writeCrtc:
        push    es
        push    ax
        mov     ax, BIOS_DATA
        mov     es, ax
        mov     dx, [es:BIOS_CRTC_PORT] ; DX = 3D4h or 3B4h
        pop     ax
        pop     es
        xchg    al, ah
        out     dx, al
        inc     dx
        xchg    al, ah
        out     dx, al
        ret

; writeIndexed: one register of an EGA/VGA register pair.
;   call with: DX = index port, AH = register, AL = value
;   returns:   DX = index port
writeIndexed:
        xchg    al, ah
        out     dx, al
        inc     dx
        xchg    al, ah
        out     dx, al
        dec     dx
        ret

; graphicsCursor: draws the 16x16 shape with its left edge at bit drawnLeft
; of the rows and its top at row drawnTop, keeping the bytes it covers in
; underBytes, or puts those bytes back. Each mask row lies over 3 bytes of a
; screen row, shifted by the left edge's bit within its byte. In the
; four-plane modes each plane is read and written in turn.
;   call with: AL = 1 to draw, 0 to restore; AH = SCREEN_CGA or
;              SCREEN_PLANAR; DS = driver
;   returns:   AX, BX, CX, DX, SI, DI, ES changed
graphicsCursor:
        mov     [drawing], al
        mov     es, [videoSegment]
        cmp     ah, SCREEN_LINEAR
        je      linearCursor
        mov     byte [planesLeft], 1
        mov     [planar], ah
        mov     word [underNext], underBytes
        mov     byte [plane], 0
        cmp     ah, SCREEN_PLANAR
        jne     .rows
        mov     byte [planesLeft], PLANES
        mov     dx, GRAPHICS_CONTROL
        mov     ax, GC_MODE * 256 + 0
        call    writeIndexed            ; write mode 0
        mov     ax, GC_FUNCTION * 256 + 0
        call    writeIndexed            ; bytes replace, unrotated
        mov     ax, GC_SET_RESET_ENABLE * 256 + 0
        call    writeIndexed
        mov     ax, GC_BIT_MASK * 256 + 0FFh
        call    writeIndexed
.plane:
        cmp     byte [planar], SCREEN_PLANAR
        jne     .rows                   ; CGA: no planes
        mov     dx, GRAPHICS_CONTROL
        mov     ah, GC_READ_MAP
        mov     al, [plane]
        call    writeIndexed            ; reads come from this plane
        mov     cl, al
        mov     al, 1
        shl     al, cl
        mov     ah, SEQ_MAP_MASK
        mov     dx, SEQUENCER
        call    writeIndexed            ; writes go to this plane only
.rows:
        xor     si, si                  ; SI = mask row * 2
.row:
        mov     ax, si
        shr     ax, 1
        add     ax, [drawnTop]          ; AX = the screen row
        cmp     ax, [screenMaxY]
        ja      .skipRow                ; (above the top counts as below)
        call    rowAddress              ; BX = the row's first byte
        mov     cx, [drawnLeft]
        and     cx, 7                   ; CX = shift within the byte
        mov     ax, [screenMask + si]   ; AH, AL, DL: the AND mask's bytes
        mov     dl, 0FFh
        mov     di, [cursorMask + si]   ; DI high, DI low, DH: the XOR mask's
        mov     dh, 0
        jcxz    .shifted
.shift:
        stc
        rcr     ah, 1
        rcr     al, 1
        rcr     dl, 1                   ; ones come in at the left
        shr     di, 1
        rcr     dh, 1                   ; zeros come in at the left
        loop    .shift
.shifted:
        mov     [rowAnd], ah
        mov     [rowAnd + 1], al
        mov     [rowAnd + 2], dl
        mov     ax, di
        mov     [rowXor], ah
        mov     [rowXor + 1], al
        mov     [rowXor + 2], dh
        mov     di, [drawnLeft]
        mov     cl, 3
        sar     di, cl                  ; DI = the first byte's column
        push    si
        xor     si, si                  ; SI = byte of the mask row, 0-2
.byte:
        or      di, di
        jl      .skipByte
        cmp     di, [bytesPerRow]
        jge     .skipByte
        push    bx
        add     bx, di                  ; ES:BX = the screen byte
        mov     al, [es:bx]
        push    si
        mov     si, [underNext]         ; DS:SI = where it is kept
        cmp     byte [drawing], 0
        je      .restore
        mov     [si], al
        pop     si
        and     al, [rowAnd + si]
        xor     al, [rowXor + si]
        jmp     short .write
.restore:
        mov     al, [si]
        pop     si
.write:
        mov     [es:bx], al
        pop     bx
.skipByte:
        inc     word [underNext]
        inc     di
        inc     si
        cmp     si, CURSOR_BYTES
        jb      .byte
        pop     si
        jmp     short .nextRow
.skipRow:
        add     word [underNext], CURSOR_BYTES
.nextRow:
        add     si, 2
        cmp     si, CURSOR_ROWS * 2
        jb      .row
        inc     byte [plane]
        dec     byte [planesLeft]
        jnz     .plane
        cmp     byte [planar], SCREEN_PLANAR
        jne     .done
        mov     dx, SEQUENCER
        mov     ax, SEQ_MAP_MASK * 256 + 0Fh
        call    writeIndexed            ; all planes again, as the BIOS has them
        mov     dx, GRAPHICS_CONTROL
        mov     ax, GC_READ_MAP * 256 + 0
        call    writeIndexed
.done:
        ret

; linearCursor: graphicsCursor for mode 13h, where every byte is a pixel:
; each mask bit is one pixel, whose byte becomes (byte AND 00h or FFh)
; XOR 00h or LINEAR_CURSOR_COLOUR, so the arrow is white with a black rim.
; The 16x16 bytes under the shape are kept row by row; pixels off the
; screen are skipped.
;   call with: drawing set, ES = A000h, DS = driver
;   returns:   AX, BX, CX, DX, SI, DI changed
linearCursor:
        mov     si, underBytes          ; DS:SI = the kept bytes
        xor     bx, bx                  ; BX = mask row * 2
.row:
        mov     ax, bx
        shr     ax, 1
        add     ax, [drawnTop]          ; AX = the screen row
        cmp     ax, LINEAR_MAX_ROW
        ja      .skipRow                ; (above the top counts as below)
        mov     dx, LINEAR_WIDTH
        mul     dx
        add     ax, [drawnLeft]
        mov     di, ax                  ; ES:DI = the shape's first pixel
        mov     ax, [screenMask + bx]
        mov     [rowAnd], ax            ; the row's masks, shifted out
        mov     ax, [cursorMask + bx]   ;   bit 15 first, pixel by pixel
        mov     [rowXor], ax
        mov     dx, [drawnLeft]         ; DX = its column
        mov     cx, CURSOR_ROWS         ; CX = pixels of the row
.pixel:
        shl     word [rowAnd], 1        ; CF = this pixel's AND bit
        mov     ah, 0
        sbb     ah, 0                   ; AH = 00h or FFh
        shl     word [rowXor], 1
        mov     al, 0
        sbb     al, 0
        and     al, LINEAR_CURSOR_COLOUR ; AL = 00h or the colour
        cmp     dx, LINEAR_WIDTH - 1
        ja      .next                   ; off the screen
        cmp     byte [drawing], 0
        je      .restore
        xchg    al, [es:di]             ; AL = the screen's pixel
        mov     [si], al
        and     al, ah
        xor     al, [es:di]
        jmp     short .write
.restore:
        mov     al, [si]
.write:
        mov     [es:di], al
.next:
        inc     si
        inc     di
        inc     dx
        loop    .pixel
        jmp     short .nextRow
.skipRow:
        add     si, CURSOR_ROWS
.nextRow:
        add     bx, 2
        cmp     bx, CURSOR_ROWS * 2
        jb      .row
        ret

; rowAddress: where a screen row starts in video memory.
;   call with: AX = row (0 to screenMaxY), DS = driver
;   returns:   BX = its offset; AX, DX changed
rowAddress:
        cmp     byte [screenKind], SCREEN_CGA
        jne     .linear
        xor     bx, bx
        shr     ax, 1                   ; odd rows lie in the second half
        jnc     .even
        mov     bx, CGA_ODD_ROWS
.even:
        mov     dx, 80
        mul     dx
        add     bx, ax
        ret
.linear:
        mul     word [bytesPerRow]
        mov     bx, ax
        ret

drawing             db 0                    ; graphicsCursor: 1 draw, 0 restore
plane               db 0                    ; the plane being done
planesLeft          db 0
planar              db 0                    ; SCREEN_PLANAR: four planes
underNext           dw 0                    ; next byte of underBytes
rowAnd              db 0, 0, 0              ; one mask row, shifted into 3 bytes
rowXor              db 0, 0, 0

        align   16
RESIDENT_END:

; ===========================================================================
; The installer: not resident.
; ===========================================================================
usageMessage        db "Usage: ALTDRIVE [/1 | /2 | /D] [/7 | /8] [/U]", 13, 10
                    db "  /1 COM1 (3F8h, IRQ4, the default)  /2 COM2 (2F8h, IRQ3)", 13, 10
                    db "  /D second port of an add-on board (3E8h, IRQ4)", 13, 10
                    db "  /7 3-byte mouse, 1200 7N1  /8 5-byte mouse, 1200 8N1 (default: ask the mouse)", 13, 10
                    db "  /U remove ALTDRIVE from memory", 13, 10, "$"
dosMessage          db "ALTDRIVE needs DOS 2.0 or later.", 13, 10, "$"
alreadyMessage      db "A resident mouse driver is already loaded.", 13, 10, "$"
interfaceMessage    db "Mouse functions on interrupt 33h.", 13, 10, "$"
removedMessage      db "ALTDRIVE removed from memory.", 13, 10, "$"
notResidentMessage  db "ALTDRIVE is not resident.", 13, 10, "$"
takenMessage        db "ALTDRIVE cannot be removed: another program has taken over its interrupts.", 13, 10, "$"

; The words a menu program looks for below a VARNEL's entries: a second
; driver on the same mouse would fight over the port.
; They come from contract.inc, written from the C++ definition.
%include "contract.inc"

%include "serial_setup.inc"

unloadWanted        db 0                    ; 1: /U

install:
        ; DS = ES = CS = SS = our PSP, as DOS starts a .COM program.
        cld
        mov     ah, 30h
        int     21h                     ; AL = DOS major version (0 on DOS 1)
        cmp     al, 2
        jae     .dosOk
        mov     dx, dosMessage
        mov     ah, 09h
        int     21h
        int     20h                     ; DOS 1 knows no exit code
.dosOk:
        call    readOptions
        cmp     byte [unloadWanted], 0
        je      .load
        jmp     unload
.load:
        call    refuseSecondCopy
        call    checkUart
        mov     al, [forcedProtocol]
        or      al, al
        jnz     .protocol
        call    detectProtocol          ; AL = protocol
.protocol:
        mov     [protocol], al

        ; The state of a reset, for the mode the screen is in now.
        sub     sp, FRAME_ES + 2
        mov     bp, sp                  ; SS:BP = a frame for the results
        call    resetDriver
        add     sp, FRAME_ES + 2

        mov     ax, 3533h
        int     21h
        mov     [oldMouse], bx
        mov     [oldMouse + 2], es
        mov     dx, mouseHandler
        mov     ax, 2533h
        int     21h
        call    hookSerialVector
        call    startUart
        cli
        in      al, PIC_MASK
        mov     ah, [irqBit]
        not     ah
        and     al, ah
        out     PIC_MASK, al            ; our IRQ on
        sti

        call    announce
        mov     es, [PSP_ENVIRONMENT]
        mov     ah, 49h
        int     21h                     ; the environment goes back to DOS
        mov     word [PSP_ENVIRONMENT], 0
        mov     dx, (RESIDENT_END - $$ + 100h + 15) / 16 ; DX = paragraphs kept
        mov     ax, 3100h
        int     21h

; announce: says what was set up.
;   returns: AX, BX, CX, DX changed
announce:
        call    announcePort
        mov     dx, interfaceMessage
        jmp     print

; readOptions: /1 /2 /D /7 /8 /U, either case, "-" as well as "/".
; Anything else prints the usage and ends.
;   call with: DS = our PSP
;   returns:   port, protocol and unloadWanted set; AX, BX, CX, SI changed
readOptions:
        call    firstOption
.next:
        call    nextOption
        jc      .done
        cmp     al, 'U'
        jne     .usage
        mov     byte [unloadWanted], 1
        jmp     short .next
.done:
        ret
.usage:
        mov     dx, usageMessage
        jmp     failWith

; isAltdrive: whether a segment holds a resident ALTDRIVE.
;   call with: ES = segment
;   returns:   ZF set when it does; CX, SI, DI changed
isAltdrive:
        mov     si, driverId
        mov     di, si
        mov     cx, DRIVER_ID_LENGTH
        repe    cmpsb
        ret

; refuseSecondCopy: ends the program when one of our drivers is already
; resident (on interrupt 33h or a serial vector), or another menus driver is
; (its words below an entry).
;   returns: AX, BX, CX, DX, SI, DI, ES changed
refuseSecondCopy:
        mov     ax, 3533h
        int     21h                     ; ES:BX = int 33h handler
        call    ourDriverAt
        je      .refuse
        cmp     word [es:bx + MOUSE_ENTRY_SIGNATURE_1], MOUSE_SIGNATURE_1
        jne     .serial
        cmp     word [es:bx + MOUSE_ENTRY_SIGNATURE_2], MOUSE_SIGNATURE_2
        je      .refuse
.serial:
        mov     ax, 350Ch
        call    .check
        mov     ax, 350Bh
.check:
        int     21h                     ; ES:BX = a serial handler
        call    ourDriverAt
        je      .refuse
        cmp     word [es:bx + ENTRY_SIGNATURE_1], SERIAL_SIGNATURE_1
        jne     .none
        cmp     word [es:bx + ENTRY_SIGNATURE_2], SERIAL_SIGNATURE_2
        je      .refuse
.none:
        ret
.refuse:
        mov     dx, alreadyMessage
        jmp     failWith

; unload: /U. Finds the resident ALTDRIVE through interrupt 33h and removes
; it when both vectors it took still lead to it: they get back what they
; had, its IRQ is masked, its UART falls silent and DOS gets its memory.
unload:
        mov     ax, 3533h
        int     21h                     ; ES:BX = int 33h handler
        cmp     bx, mouseHandler
        jne     .notResident
        call    isAltdrive
        jne     .notResident
        mov     bp, es                  ; BP = the resident driver's segment
        xor     ax, ax
        mov     ds, ax                  ; DS = interrupt table
        mov     bl, [es:serialVector]
        xor     bh, bh
        shl     bx, 1
        shl     bx, 1                   ; BX = its serial vector's offset
        cmp     word [bx], serialHandler
        jne     .taken
        cmp     [bx + 2], bp
        jne     .taken
        cli
        mov     si, oldSerial
        mov     di, bx
        call    restoreVector
        mov     si, oldMouse
        mov     di, 33h * 4
        call    restoreVector
        jmp     removeResident
.notResident:
        mov     dx, notResidentMessage
        jmp     failWith
.taken:
        mov     ax, cs
        mov     ds, ax
        mov     dx, takenMessage
        jmp     failWith
