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
;          ring and the deferred work's stack
;          altdrive_motion.inc     handlePacket: position, buttons, events
;          altdrive_functions.inc  mouseHandler (interrupt 33h), its table
;                                  and its functions
;          altdrive_cursor.inc     video modes, when the cursor shows, the
;                                  text cursor
;          altdrive_graphics.inc   the graphics cursor and its scratch bytes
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
driverId            db DRIVER_NAME          ; a second start and /U look here
DRIVER_ID_LENGTH    equ $ - driverId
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

%include "altdrive_motion.inc"           ; a packet: position, buttons, events

%include "altdrive_functions.inc"        ; interrupt 33h and its functions

%include "altdrive_cursor.inc"           ; video modes, the cursor, text cursor

%include "altdrive_graphics.inc"         ; the graphics cursor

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
interfaceMessage    db "Mouse functions on interrupt 33h.", 13, 10, "$"

; The words a menu program looks for below a VARNEL's entries: a second
; driver on the same mouse would fight over the port.
; They come from contract.inc, written from the C++ definition.
%include "contract.inc"

%include "serial_setup.inc"
%include "installer.inc"

; The vector ALTDRIVE takes besides the serial one (installer.inc).
hookedVectors       db 33h
                    dw mouseHandler, oldMouse
hookedVectorsEnd:

install:
        call    beginInstall            ; returns only to install
        call    chooseProtocol

        ; The state of a reset, for the mode the screen is in now.
        sub     sp, FRAME_ES + 2
        mov     bp, sp                  ; SS:BP = a frame for the results
        call    resetDriver
        add     sp, FRAME_ES + 2

        call    takeVectors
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
        call    freeEnvironment
        mov     dx, (RESIDENT_END - $$ + 100h + 15) / 16 ; DX = paragraphs kept
        mov     ax, 3100h
        int     21h

; announce: says what was set up.
;   returns: AX, BX, CX, DX changed
announce:
        call    announcePort
        mov     dx, interfaceMessage
        jmp     print

; frontEndOption: ALTDRIVE has no options of its own.
;   returns: CF set
frontEndOption:
        stc
        ret
