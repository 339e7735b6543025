; varnel.asm - VARNEL.COM, the resident serial-mouse driver that runs the
; menus menucomp writes.
;
; It reads a serial mouse on one port, turns its movement and buttons into
; keystrokes for the program that runs under it, and pops up the menus of
; the image that a menu program (the loader followed by an image) copied
; into its menu data area. docs/driver.md tells menu authors what each
; setting and statement does at run time; this file is how.
;
; Usage: VARNEL [/1 | /2 | /D] [/7 | /8] [/C:bytes] [/L] [/U]
;
; Memory map of the resident driver (offsets in its PSP segment):
;
;   0000h  PSP (its environment is given back to DOS)
;   0100h  jump to the installer (not used once resident)
;   0103h  driverId: "VARNEL" - how /U and a second start know us
;          resident variables, the key queue, the menu state
;          capacity, ABCDh, FEDCh, menuSegment   \ read by menu programs
;          serialHandler (IRQ4 or IRQ3)         /  below the entry
;          (serial.inc: the serial half, its receive ring and its stack)
;          ABCDh, DCBAh                         \ read by menu programs
;          mouseHandler (interrupt 33h)         /  below the entry
;          timerHandler (08h), keyboardHandler (09h)
;          varnel_packet.inc    a packet; taking a new image
;          varnel_movement.inc  steps, the highlight bar, actions
;          varnel_keys.inc      the key queue, the BIOS buffer, beeps
;          varnel_menu.inc      the menu box
;          finishInstall
;   RESIDENT_END (paragraph-aligned): the menu data area, `capacity` bytes,
;          zero at start except the menu version word 0100h at offset 2.
;          It overlays the installer, which is not needed once it is set.
;
; Resident size: RESIDENT_END (see the listing; about 3.6 KB) plus the
; capacity (DEFAULT_MENU_AREA unless /C says otherwise): at most 16 KB
; without /C.
;
; The serial half is shared with the other front ends: pc.inc (the drivers'
; own choices; the PC's ports and BIOS data are in contract.inc), serial.inc (resident: the serial handler, the
; deferred work on its own stack, packet decoding of both protocols) and
; serial_setup.inc (installing: options /1 /2 /D /7 /8, finding the UART,
; asking the mouse what it is). This file and its four parts above are the
; menus and keystrokes front end: its variables, its interrupt handlers and
; its installer here, the work of a packet in the parts, each with its
; routines' contracts and the variables it uses at its top. No handler calls
; DOS or the BIOS.

        cpu     8086
        bits    16
        org     100h

%define DRIVER_NAME "VARNEL"             ; in the messages of the shared halves
%include "pc.inc"

; ---------------------------------------------------------------------------
; The menu image, as the driver reads it in place at offset 0 of its area.
; Every reference in it is an offset in the area; 0 means "none".
; ---------------------------------------------------------------------------
; The header's offsets, the signature, the version and the mark come from
; contract.inc, written from the C++ definition of the layout.
%include "contract.inc"
IMG_SMALLEST        equ IMG_HEADER_SIZE + 3 ; header and an empty comment text

CURSOR_UP           equ 0                   ; cursor block: keystroke lists
CURSOR_DOWN         equ 2
CURSOR_LEFT         equ 4
CURSOR_RIGHT        equ 6
CURSOR_SIZE         equ 8

ACTION_KEYS         equ 0                   ; button block and item entry
ACTION_MENU         equ 2
ACTION_BUTTON       equ 4
ACTION_CURSOR       equ 6
ACTION_SIZE         equ 8

MENU_ITEMS          equ 0                   ; menu block
MENU_TABLE          equ 4                   ; offset of the item action table
MENU_WIDTH          equ 8
MENU_LINES          equ 10                  ; height lines of width bytes
MAX_MENU_ITEMS      equ 23                  ; menucomp's limit (25 rows - frame)
MAX_MENU_WIDTH      equ 80
MIN_MENU_WIDTH      equ 3                   ; two frame bars and one column

MAX_KEYS            equ 15                  ; keystrokes in one list
DEFAULT_SENSITIVITY equ 10                  ; menus move with 0 sensitivity too

BOX_ATTRIBUTE       equ 07h                 ; light grey on black
BAR_REVERSE         equ 70h                 ; black on light grey
BAR_BRIGHT          equ 0Fh                 ; bright white on black

; SERIAL_SIGNATURE_*, MOUSE_SIGNATURE_* and the ENTRY_* offsets: contract.inc.

KEY_QUEUE_SIZE      equ 128                 ; keys; a power of two
MOVEMENT_QUEUE_LIMIT equ 16                 ; movement waits while this many do
QUIET_TICKS         equ 2                   ; a waiting menu opens once the BIOS
                                            ;   buffer was empty at this many ticks
MAX_CAPACITY        equ 32767               ; the largest image menucomp writes
; Without /C the area is DEFAULT_MENU_AREA (contract.inc, which says why),
; small enough that VARNEL keeps at most DEFAULT_RESIDENT_LIMIT, as MOUSE.BAT
; starts it. Larger menus of a user's own need /C (the loader refuses them
; with its size message until then).
%assign DEFAULT_AREA DEFAULT_MENU_AREA      ; also in the usage text
%defstr DEFAULT_AREA_TEXT DEFAULT_AREA
DEFAULT_CAPACITY    equ DEFAULT_MENU_AREA
DEFAULT_RESIDENT_LIMIT equ 16384            ; bytes VARNEL keeps without /C
MIN_CAPACITY        equ 256

; An axis record: what turns counts into steps on one axis.
AXIS_DIRECTION      equ 0                   ; byte: 1 or 0FFh, 0 before any move
AXIS_ACCUMULATED    equ 2                   ; counts towards the next step
AXIS_SKIP           equ 4                   ; counts still ignored after a turn
AXIS_SENSITIVITY    equ 6                   ; image offset of its sensitivity
AXIS_HYSTERESIS     equ 8                   ; image offset of its hysteresis
AXIS_POSITIVE       equ 10                  ; cursor block field: right or down
AXIS_NEGATIVE       equ 12                  ; cursor block field: left or up
AXIS_SIZE           equ 14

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
oldMouse            dd 0                    ; int 33h before us
oldTimer            dd 0                    ; int 08h (IRQ0) before us
oldKeyboard         dd 0                    ; int 09h before us
imageValid          db 0                    ; 1: the area holds an image we use
imageLength         dw 0                    ; its length, at most the capacity
currentCursor       dw 0                    ; cursor block that movement sends
buttonRefs          dw 0, 0, 0              ; button blocks of left, middle, right
actionOrigin        dw 0                    ; button index (0-2) of the action run

buttons             db 0                    ; buttons down in the last packet
pressed             db 0                    ; buttons that went down just now
closeRequest        db 0                    ; 1: a typed key closes the menu
openRequest         db 0                    ; 1: the waiting menu opens now
pendingMenu         dw 0                    ; menu block waiting for the program
pendingOrigin       db 0                    ;   to take its keys; the button index
quietTicks          db 0                    ; ticks the keyboard buffer stayed empty
keysQueued          db 0                    ; 1: the action run queued keys
beepTicks           db 0                    ; ticks until the speaker goes off

keyHead             dw 0                    ; index of the oldest queued key
keyCount            dw 0                    ; keys queued
keyQueue            times KEY_QUEUE_SIZE dw 0

axisX               db 0, 0
                    dw 0, 0, IMG_SENSITIVITY_X, IMG_HYSTERESIS_X, CURSOR_RIGHT, CURSOR_LEFT
axisY               db 0, 0
                    dw 0, 0, IMG_SENSITIVITY_Y, IMG_HYSTERESIS_Y, CURSOR_DOWN, CURSOR_UP
axisMenu            db 0, 0
                    dw 0, 0, IMG_SENSITIVITY_Y, IMG_HYSTERESIS_Y, 0, 0
%if axisY - axisX != AXIS_SIZE
  %error "axis records changed shape"
%endif

menuOpen            db 0                    ; 1 while a menu is on the screen
openedMode          db 0                    ; BIOS video mode it was drawn in
openedRows          db 0                    ; BIOS rows - 1 (0040:0084) then
openedPageStart     dw 0                    ; start of the page it was drawn on
menuOrigin          db 0                    ; button index that opened it
menuRef             dw 0                    ; its menu block
menuItems           dw 0                    ; items (the exit item included)
menuWidth           dw 0                    ; box width, frame included
menuHeight          dw 0                    ; items + 2
menuTable           dw 0                    ; its item action table
barItem             dw 0                    ; highlighted item, from 0
saveOffset          dw 0                    ; cells under the box, in the area
videoSegment        dw 0                    ; B800h or B000h
screenOffset        dw 0                    ; the box's top-left cell
screenStride        dw 0                    ; bytes per screen row
screenColumns       dw 0                    ; of the current mode, when opened
screenRows          dw 0
cursorColumn        dw 0                    ; text cursor of the active page
cursorRow           dw 0

; ---------------------------------------------------------------------------
; The four words menu programs read below the serial handler's entry.
; ---------------------------------------------------------------------------
capacity            dw DEFAULT_CAPACITY     ; bytes of the menu data area
                    dw SERIAL_SIGNATURE_1
                    dw SERIAL_SIGNATURE_2
menuSegment         dw 0                    ; set by the installer

%include "serial.inc"                    ; serialHandler first: the words above lead to it
%if serialHandler - menuSegment != 2
  %error "the four words must end at the serial handler's entry"
%endif

; ---------------------------------------------------------------------------
; The two words menu programs read below the interrupt 33h entry.
; ---------------------------------------------------------------------------
        dw      MOUSE_SIGNATURE_1
        dw      MOUSE_SIGNATURE_2

; mouseHandler: interrupt 33h.
;   call with: AX = 0053h: take our serial vector (a menu program asks when
;              it finds no driver on either serial vector); any other AX goes
;              on to the handler that was there before, or comes back
;              unchanged when there was none
;   returns:   (0053h) all registers kept
mouseHandler:
        cmp     ax, MOUSE_HOOK_SERIAL
        je      .hook
        cmp     word [cs:oldMouse + 2], 0
        je      .none                   ; vector was 0000:0000
        jmp     far [cs:oldMouse]
.none:
        iret
.hook:
        call    hookSerialVector
        iret

; timerHandler: interrupt 08h (IRQ0), 18.2 times a second, after the BIOS
; has counted the tick and ended the interrupt at the 8259 (so that drawing
; a menu here holds back no other interrupt). Feeds queued keys into the
; BIOS buffer as the program drains it, ends a beep, and opens a menu that
; waits for the program to take the keys that came with it: once the BIOS
; buffer and the key queue were empty at QUIET_TICKS ticks in a row.
;   all registers kept
timerHandler:
        pushf
        call    far [cs:oldTimer]       ; returns with interrupts off
        push    ax
        push    bx
        push    cx
        push    si
        push    di
        push    ds
        push    es
        mov     ax, cs
        mov     ds, ax                  ; DS = driver
        call    feedKeyboard
        cmp     byte [beepTicks], 0
        je      .pending
        dec     byte [beepTicks]
        jnz     .pending
        in      al, SPEAKER_CONTROL
        and     al, 0FCh                ; speaker off
        out     SPEAKER_CONTROL, al
.pending:
        cmp     word [pendingMenu], 0
        je      .done
        mov     ax, BIOS_DATA
        mov     es, ax
        mov     ax, [es:BIOS_KBD_HEAD]
        cmp     ax, [es:BIOS_KBD_TAIL]
        jne     .busy                   ; the program has keys to take
        cmp     word [keyCount], 0
        jne     .busy
        inc     byte [quietTicks]
        cmp     byte [quietTicks], QUIET_TICKS
        jb      .done
        mov     byte [openRequest], 1
        cli
        call    servicePending          ; opens it unless already running
        jmp     short .done
.busy:
        mov     byte [quietTicks], 0
.done:
        pop     es
        pop     ds
        pop     di
        pop     si
        pop     cx
        pop     bx
        pop     ax
        iret

; keyboardHandler: interrupt 09h. After the BIOS has taken the key, a key
; pressed while a menu is open closes the menu when the image asks for it
; (enablekbdint): the key itself still goes to the program.
;   all registers kept
keyboardHandler:
        pushf
        call    far [cs:oldKeyboard]
        push    ax
        push    ds
        push    es
        mov     ax, cs
        mov     ds, ax                  ; DS = driver
        cmp     byte [menuOpen], 0
        je      .done
        mov     es, [menuSegment]
        cmp     word [es:IMG_ENABLE_KBD_INT], 0
        je      .done
        in      al, KEYBOARD_DATA       ; AL = scan code; bit 7 set on release
        test    al, 80h
        jnz     .done
        mov     byte [closeRequest], 1
        cli
        call    servicePending          ; closes now unless already running
.done:
        pop     es
        pop     ds
        pop     ax
        iret

%include "varnel_packet.inc"             ; a packet; taking a new image

%include "varnel_movement.inc"           ; steps, the highlight bar, actions

%include "varnel_keys.inc"               ; the key queue, the BIOS buffer, beeps

%include "varnel_menu.inc"               ; the menu box

; finishInstall: clears the menu area, which overlays the installer that
; called it, sets the menu version word and stays resident. Resident so that
; it survives its own clearing.
;   call with: AX = area segment, CX = capacity, DX = paragraphs to keep
;   returns:   never
finishInstall:
        mov     es, ax
        xor     di, di
        inc     cx
        shr     cx, 1                   ; CX = words of the area
        xor     ax, ax
        cld
        rep     stosw
        mov     word [es:IMG_VERSION], MENU_VERSION
        mov     ax, 3100h
        int     21h

        align   16
RESIDENT_END:
%if RESIDENT_END - $$ + 100h + DEFAULT_CAPACITY > DEFAULT_RESIDENT_LIMIT
  %error "without /C VARNEL must keep at most DEFAULT_RESIDENT_LIMIT bytes"
%endif

; ===========================================================================
; The installer. Everything from here on is overwritten by the menu area.
; ===========================================================================
usageMessage        db "Usage: VARNEL [/1 | /2 | /D] [/7 | /8] [/C:bytes] [/L] [/U]", 13, 10
                    db "  /1 COM1 (3F8h, IRQ4, the default)  /2 COM2 (2F8h, IRQ3)", 13, 10
                    db "  /D second port of an add-on board (3E8h, IRQ4)", 13, 10
                    db "  /7 3-byte mouse, 1200 7N1  /8 5-byte mouse, 1200 8N1 (default: ask the mouse)", 13, 10
                    db "  /C:bytes menu area, 256 to 32767 (default ", DEFAULT_AREA_TEXT, ")", 13, 10
                    db "  /L take the serial vector only when a menu program asks", 13, 10
                    db "  /U remove VARNEL from memory", 13, 10, "$"
memoryMessage       db "Not enough memory for VARNEL.", 13, 10, "$"
capacityMessage     db "The menu area must be 256 to 32767 bytes (/C:bytes).", 13, 10, "$"
areaMessage         db " bytes for menus; a menu program loads them.", 13, 10, "$"
lateMessage         db "The serial vector is taken when a menu program asks.", 13, 10, "$"

%include "serial_setup.inc"
%include "installer.inc"

lateHook            db 0                    ; 1: /L

; The vectors VARNEL takes besides the serial one (installer.inc).
hookedVectors       db 33h
                    dw mouseHandler, oldMouse
                    db 08h
                    dw timerHandler, oldTimer
                    db 09h
                    dw keyboardHandler, oldKeyboard
hookedVectorsEnd:

install:
        call    beginInstall            ; returns only to install

        ; Enough memory for the resident part and the menu area?
        mov     ax, RESIDENT_END
        add     ax, [capacity]
        add     ax, 15
        mov     cl, 4
        shr     ax, cl
        mov     bp, ax                  ; BP = paragraphs to keep
        mov     bx, [PSP_TOP_OF_MEMORY]
        mov     ax, cs
        sub     bx, ax                  ; BX = paragraphs DOS gave us
        cmp     bx, bp
        jae     .memoryOk
        mov     dx, memoryMessage
        jmp     failWith
.memoryOk:
        call    chooseProtocol

        ; Our IRQ stays masked until a menu program has loaded menus.
        cli
        in      al, PIC_MASK
        or      al, [irqBit]
        out     PIC_MASK, al
        sti

        call    takeVectors
        cmp     byte [lateHook], 0
        jne     .uart
        call    hookSerialVector
.uart:
        call    startUart

        ; The menu area starts at the paragraph after the resident part.
        mov     ax, RESIDENT_END
        mov     cl, 4
        shr     ax, cl
        mov     bx, cs
        add     ax, bx
        mov     [menuSegment], ax

        call    announce
        call    freeEnvironment
        mov     ax, [menuSegment]
        mov     cx, [capacity]
        mov     dx, bp
        jmp     finishInstall

; announce: says what was set up.
;   returns: AX, BX, CX, DX changed
announce:
        call    announcePort
        mov     ax, [capacity]
        call    printDecimal
        mov     dx, areaMessage
        call    print
        cmp     byte [lateHook], 0
        je      .done
        mov     dx, lateMessage
        call    print
.done:
        ret

; frontEndOption: VARNEL's own options: /L, and /C:bytes (the colon may be
; left out) for the menu area, MIN_CAPACITY to MAX_CAPACITY bytes; a bad
; number ends the program with capacityMessage.
;   call with: AL = the option letter, upper case; SI, CX past it, as
;              nextOption left them
;   returns:   CF clear when it was one of them (lateHook or capacity set,
;              SI and CX past it); CF set otherwise; AX, BX, DX changed
frontEndOption:
        cmp     al, 'L'
        je      .late
        cmp     al, 'C'
        je      .capacity
        stc
        ret
.late:
        mov     byte [lateHook], 1
        clc
        ret
.capacity:
        jcxz    .badCapacity
        cmp     byte [si], ':'
        jne     .digits
        inc     si
        dec     cx
.digits:
        xor     bx, bx                  ; BX = the number so far
        xor     dx, dx                  ; DX = digits read
.digit:
        jcxz    .number
        mov     al, [si]
        sub     al, '0'
        cmp     al, 9
        ja      .number
        inc     si
        dec     cx
        inc     dx
        xor     ah, ah
        push    ax
        mov     ax, 10
        push    dx
        mul     bx                      ; DX:AX = number * 10
        mov     bx, dx
        pop     dx
        or      bx, bx
        pop     bx                      ; BX = the digit
        jnz     .badCapacity            ; past 65535
        add     bx, ax
        jc      .badCapacity
        jmp     short .digit
.number:
        or      dx, dx
        jz      .badCapacity
        cmp     bx, MIN_CAPACITY
        jb      .badCapacity
        cmp     bx, MAX_CAPACITY
        ja      .badCapacity
        mov     [capacity], bx
        clc
        ret
.badCapacity:
        mov     dx, capacityMessage
        jmp     failWith
