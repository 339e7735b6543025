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
;          timerHandler (08h), keyboardHandler (09h), the routines
;          finishInstall
;   RESIDENT_END (paragraph-aligned): the menu data area, `capacity` bytes,
;          zero at start except the menu version word 0100h at offset 2.
;          It overlays the installer, which is not needed once it is set.
;
; Resident size: RESIDENT_END (see the listing; about 3.6 KB) plus the
; capacity (12288 bytes unless /C says otherwise): at most 16 KB without /C.
;
; The serial half is shared with the other front ends: pc.inc (the drivers'
; own choices; the PC's ports and BIOS data are in contract.inc), serial.inc (resident: the serial handler, the
; deferred work on its own stack, packet decoding of both protocols) and
; serial_setup.inc (installing: options /1 /2 /D /7 /8, finding the UART,
; asking the mouse what it is). This file is the menus and keystrokes front
; end: handlePacket and everything after it. No handler calls DOS or the
; BIOS.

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
; Without /C the area is 12 KB: twice what the largest menu of the release
; needs (P_WS, 6040 bytes with the cells under its largest box), and small
; enough that VARNEL keeps at most DEFAULT_RESIDENT_LIMIT, as MOUSE.BAT
; starts it, without /C. Larger menus of a user's own need /C (the loader
; refuses them with its size message until then).
%assign DEFAULT_AREA 12288                 ; also in the usage text
%defstr DEFAULT_AREA_TEXT DEFAULT_AREA
DEFAULT_CAPACITY    equ DEFAULT_AREA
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
driverId            db "VARNEL"             ; a second start and /U look here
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

; ---------------------------------------------------------------------------
; handlePacket: one complete packet. Movement first, then each button that
; went down, in the order left, middle, right.
;   call with: BL = buttons down (BUTTON_*), CX = horizontal counts, DX =
;              vertical counts (down positive), DS = driver, ES = menu area
;   returns:   AX, BX, CX, DX, SI, DI, BP changed
; ---------------------------------------------------------------------------
handlePacket:
        push    bx
        push    cx
        push    dx
        call    currentImage
        pop     dx
        pop     cx
        pop     bx
        mov     al, [buttons]
        mov     [buttons], bl
        not     al
        and     al, bl
        mov     [pressed], al           ; buttons that went down
        cmp     byte [imageValid], 0
        je      .done
        cmp     byte [menuOpen], 0
        jne     .inMenu

        cmp     word [pendingMenu], 0
        je      .outside
        test    byte [pressed], BUTTON_LEFT | BUTTON_MIDDLE | BUTTON_RIGHT
        jz      .done                   ; movement waits with the menu
        mov     word [pendingMenu], 0   ; a press gives it up, and ends here
        ret
.outside:
        push    dx
        mov     ax, cx
        mov     si, axisX
        call    moveOutside
        pop     ax
        mov     si, axisY
        call    moveOutside
        xor     cx, cx                  ; CX = button index
.press:
        shr     byte [pressed], 1
        jnc     .nextButton
        cmp     byte [menuOpen], 0
        jne     .done                   ; a press opened a menu: it has them
        push    cx
        mov     bx, cx
        shl     bx, 1
        mov     bx, [buttonRefs + bx]   ; BX = its button block
        mov     ax, cx                  ; AX = its index
        call    runAction
        pop     cx
.nextButton:
        inc     cx
        cmp     cx, 3
        jb      .press
.done:
        ret

.inMenu:
        call    sameScreen
        je      .menuShown
        mov     byte [menuOpen], 0      ; the program changed the screen: the
        ret                             ;   menu is gone, its cells are dropped
.menuShown:
        mov     ax, dx
        call    moveInMenu
        test    byte [pressed], BUTTON_LEFT | BUTTON_MIDDLE
        jz      .right
        jmp     chooseItem
.right:
        test    byte [pressed], BUTTON_RIGHT
        jz      .done
        jmp     closeMenu

; frontEndWork: what waits for the deferred run besides mouse bytes: a
; menu to close because a key was typed (keyboardHandler).
;   call with: DS = driver, interrupts off
;   returns:   CF set when it closed the menu (interrupts on then); CF clear
;              and interrupts still off when there was nothing to do
frontEndWork:
        cmp     byte [closeRequest], 0
        je      .open
        mov     byte [closeRequest], 0
        sti
        call    currentImage
        call    closeMenu
        stc
        ret
.open:
        cmp     byte [openRequest], 0
        je      .none
        mov     byte [openRequest], 0
        sti
        call    currentImage            ; (a new image gives the menu up)
        xor     bx, bx
        xchg    bx, [pendingMenu]       ; BX = the waiting menu
        or      bx, bx
        jz      .done
        mov     al, [pendingOrigin]
        call    openMenu
.done:
        stc
        ret
.none:
        clc
        ret

; currentImage: takes a newly copied image before anything uses the area.
;   call with: DS = driver
;   returns:   ES = menu area; AX, BX, CX, DX, SI, DI changed
currentImage:
        mov     es, [menuSegment]
        cmp     word [es:IMG_MARK], ADOPTED_MARK
        je      .done
        call    adoptImage
.done:
        ret

; ---------------------------------------------------------------------------
; adoptImage: the area's reserved word 38 is not our mark, so a menu program
; has copied a new image since we last looked (or there is none yet). A menu
; still on the screen belongs to the old menus: its cells are put back when
; the new image left them alone. The new image is checked, its mouse
; entries become the current ones, and it is marked as taken.
;   call with: DS = driver, ES = menu area
;   returns:   AX, BX, CX, DX, SI, DI changed
; ---------------------------------------------------------------------------
adoptImage:
        cmp     byte [menuOpen], 0
        je      .closed
        mov     ax, [es:IMG_LENGTH]
        cmp     word [es:IMG_SIGNATURE], IMAGE_SIGNATURE
        jne     .restore                ; nothing new was copied over it
        cmp     ax, [saveOffset]
        jbe     .restore
        mov     byte [menuOpen], 0      ; the cells under it were overwritten
        jmp     short .closed
.restore:
        call    closeMenu
.closed:
        mov     byte [imageValid], 0
        mov     word [pendingMenu], 0   ; it belonged to the old menus
        cmp     word [es:IMG_SIGNATURE], IMAGE_SIGNATURE
        jne     .done                   ; no image yet
        mov     word [es:IMG_MARK], ADOPTED_MARK
        cmp     word [es:IMG_VERSION], MENU_VERSION
        jne     .done
        mov     ax, [es:IMG_LENGTH]
        cmp     ax, IMG_SMALLEST
        jb      .done
        cmp     ax, [capacity]
        ja      .done
        mov     [imageLength], ax
        mov     ax, [es:IMG_REQUIREMENT]
        cmp     ax, [capacity]
        ja      .done
        mov     ax, [es:IMG_MOUSE_CURSOR]
        mov     [currentCursor], ax
        mov     ax, [es:IMG_MOUSE_BUTTONS]
        mov     [buttonRefs], ax
        mov     ax, [es:IMG_MOUSE_BUTTONS + 2]
        mov     [buttonRefs + 2], ax
        mov     ax, [es:IMG_MOUSE_BUTTONS + 4]
        mov     [buttonRefs + 4], ax
        call    resetAxes
        mov     byte [imageValid], 1
.done:
        ret

; resetAxes: forgets partial movement (after a new image or cursor switch).
;   returns: AX changed
resetAxes:
        xor     ax, ax
        mov     [axisX + AXIS_DIRECTION], al
        mov     [axisX + AXIS_ACCUMULATED], ax
        mov     [axisX + AXIS_SKIP], ax
        mov     [axisY + AXIS_DIRECTION], al
        mov     [axisY + AXIS_ACCUMULATED], ax
        mov     [axisY + AXIS_SKIP], ax
        ret

; ---------------------------------------------------------------------------
; checkBlock: whether a block lies wholly inside the image, past the header.
;   call with: BX = its offset, CX = its size, DS = driver
;   returns:   CF set when it does not; all registers kept
; ---------------------------------------------------------------------------
checkBlock:
        cmp     bx, IMG_HEADER_SIZE
        jb      .outside
        push    ax
        mov     ax, bx
        add     ax, cx
        jc      .outsidePop
        cmp     ax, [imageLength]
        ja      .outsidePop
        pop     ax
        clc
        ret
.outsidePop:
        pop     ax
.outside:
        stc
        ret

; ---------------------------------------------------------------------------
; axisSteps: turns counts on one axis into whole steps. A change of
; direction (and the first movement) ignores `hysteresis` counts first;
; what is left over from a step counts towards the next.
;   call with: AX = counts (signed), BX = counts per step (1-7FFFh), DI =
;              counts to ignore after a turn (0-7FFFh), SI = axis record
;   returns:   CX = steps, AL = direction (1 or 0FFh) when CX > 0;
;              AX, DX, DI changed
; ---------------------------------------------------------------------------
axisSteps:
        xor     cx, cx
        or      ax, ax
        jz      .done
        mov     dl, 1
        jns     .positive
        neg     ax
        mov     dl, 0FFh
.positive:                              ; AX = counts, DL = direction
        cmp     dl, [si + AXIS_DIRECTION]
        je      .same
        mov     [si + AXIS_DIRECTION], dl
        mov     word [si + AXIS_ACCUMULATED], 0
        mov     [si + AXIS_SKIP], di
.same:
        mov     di, [si + AXIS_SKIP]
        cmp     ax, di
        jae     .beyond
        sub     [si + AXIS_SKIP], ax    ; all of it ignored
        jmp     short .done
.beyond:
        sub     ax, di
        mov     word [si + AXIS_SKIP], 0
        add     ax, [si + AXIS_ACCUMULATED] ; below 7FFFh + 256: no carry
        push    dx
        xor     dx, dx
        div     bx                      ; AX = steps, DX = left over
        mov     [si + AXIS_ACCUMULATED], dx
        mov     cx, ax
        pop     ax                      ; AL = direction
.done:
        ret

; axisSettings: the sensitivity and hysteresis of an axis from the image.
;   call with: SI = axis record, AX = counts, ES = menu area
;   returns:   BX = counts per step (0: the axis is off), DI = hysteresis,
;              AX = counts, negated when the sensitivity is negative
axisSettings:
        mov     bx, [si + AXIS_SENSITIVITY]
        mov     bx, [es:bx]
        or      bx, bx
        jns     .forward
        neg     ax
        neg     bx
        jns     .forward
        mov     bx, 7FFFh               ; -32768 has no positive twin
.forward:
        mov     di, [si + AXIS_HYSTERESIS]
        mov     di, [es:di]
        or      di, di
        jns     .done
        xor     di, di                  ; a negative hysteresis ignores nothing
.done:
        ret

; ---------------------------------------------------------------------------
; moveOutside: movement on one axis while no menu is open sends the current
; cursor definition's keys for that direction, once per step. While the
; program is behind (MOVEMENT_QUEUE_LIMIT keys waiting) movement is dropped,
; so the cursor never runs on after the mouse has stopped.
;   call with: AX = counts (signed), SI = axis record, DS = driver, ES = area
;   returns:   AX, BX, CX, DX, DI changed
; ---------------------------------------------------------------------------
moveOutside:
        call    axisSettings
        or      bx, bx
        jz      .done
        call    axisSteps               ; CX = steps, AL = direction
        jcxz    .done
        mov     bx, [currentCursor]
        push    cx
        mov     cx, CURSOR_SIZE
        call    checkBlock
        pop     cx
        jc      .done
        mov     di, [si + AXIS_POSITIVE]
        cmp     al, 1
        je      .direction
        mov     di, [si + AXIS_NEGATIVE]
.direction:
        mov     bx, [es:bx + di]        ; BX = keystroke list
.send:
        cmp     word [keyCount], MOVEMENT_QUEUE_LIMIT
        jae     .done
        push    bx
        push    cx
        push    si
        call    queueKeys
        pop     si
        pop     cx
        pop     bx
        loop    .send
.done:
        ret

; moveInMenu: vertical movement moves the highlight bar one item per step;
; it stops at the first and the last item. The sign of the sensitivity does
; not matter here: the bar follows the hand.
;   call with: AX = vertical counts, DS = driver, ES = menu area
;   returns:   AX, BX, CX, DX, SI, DI changed
moveInMenu:
        mov     si, axisMenu
        call    axisSettings
        or      bx, bx
        jnz     .sensitive
        mov     bx, DEFAULT_SENSITIVITY
.sensitive:
        mov     dx, [es:IMG_SENSITIVITY_Y]
        or      dx, dx
        jns     .steps
        neg     ax                      ; undo axisSettings' reversal
.steps:
        call    axisSteps               ; CX = steps, AL = direction
        jcxz    .done
        mov     bx, [barItem]
        cmp     al, 1
        jne     .up
        add     bx, cx
        jc      .last
        cmp     bx, [menuItems]
        jb      .move
.last:
        mov     bx, [menuItems]
        dec     bx
        jmp     short .move
.up:
        sub     bx, cx
        jnb     .move
        xor     bx, bx
.move:
        cmp     bx, [barItem]
        je      .done
        push    bx
        mov     al, BOX_ATTRIBUTE
        call    paintBar                ; old item back to normal
        pop     bx
        mov     [barItem], bx
        call    barAttribute
        call    paintBar
.done:
        ret

; ---------------------------------------------------------------------------
; runAction: what a button block or an item entry stands for, in this order:
; its keys are queued, its cursor switch and button switch take effect, and
; its menu opens. Absent or out-of-range entries do nothing.
;   call with: BX = the 8-byte block, AX = index of the mouse button whose
;              definition it changes (0 left, 1 middle, 2 right), DS =
;              driver, ES = menu area
;   returns:   AX, BX, CX, DX, SI, DI, BP changed
; ---------------------------------------------------------------------------
runAction:
        mov     [actionOrigin], ax
        mov     byte [keysQueued], 0
        mov     cx, ACTION_SIZE
        call    checkBlock
        jc      .done
        push    bx
        mov     bx, [es:bx + ACTION_KEYS]
        call    queueKeys
        pop     bp                      ; BP = the block

        mov     bx, [es:bp + ACTION_CURSOR]
        mov     cx, CURSOR_SIZE
        call    checkBlock
        jc      .button
        mov     [currentCursor], bx
        call    resetAxes
.button:
        mov     bx, [es:bp + ACTION_BUTTON]
        mov     cx, ACTION_SIZE
        call    checkBlock
        jc      .menu
        mov     si, [actionOrigin]
        shl     si, 1
        mov     [buttonRefs + si], bx
.menu:
        mov     bx, [es:bp + ACTION_MENU]
        or      bx, bx
        jz      .done
        mov     al, [actionOrigin]
        cmp     byte [keysQueued], 0
        je      openMenu
        mov     [pendingMenu], bx       ; opens once the program took the keys
        mov     [pendingOrigin], al
        mov     byte [quietTicks], 0
.done:
        ret

; chooseItem: the highlighted item of the open menu. The menu closes first,
; so the program sees its own screen again before the keys arrive; the item
; then acts like a button, for the button that opened the menu.
;   call with: DS = driver, ES = menu area, a menu open
;   returns:   AX, BX, CX, DX, SI, DI, BP changed
chooseItem:
        mov     bx, [barItem]
        mov     cl, 3
        shl     bx, cl
        add     bx, [menuTable]         ; BX = its entry
        push    bx
        call    closeMenu
        pop     bx
        mov     al, [menuOrigin]
        xor     ah, ah
        jmp     runAction

; ---------------------------------------------------------------------------
; queueKeys: appends a keystroke list to the key queue, the whole list or,
; when it does not fit or is malformed, nothing (with a beep when the image
; asks for beeps). Then feeds the BIOS buffer.
;   call with: BX = keystroke block (0: none), DS = driver, ES = menu area
;   returns:   AX, BX, CX, SI, DI changed
; ---------------------------------------------------------------------------
queueKeys:
        or      bx, bx
        jz      .done
        mov     cx, 2
        call    checkBlock
        jc      .done
        mov     cx, [es:bx]             ; CX = keystrokes
        cmp     cx, MAX_KEYS
        ja      .done
        push    cx
        shl     cx, 1
        add     cx, 2
        call    checkBlock
        pop     cx
        jc      .done
        mov     ax, KEY_QUEUE_SIZE
        sub     ax, [keyCount]
        cmp     ax, cx
        jb      .full
        jcxz    .feed
        lea     si, [bx + 2]            ; ES:SI = first keystroke
.copy:
        mov     ax, [es:si]
        add     si, 2
        pushf
        cli                             ; the timer takes keys from the head
        mov     di, [keyHead]
        add     di, [keyCount]
        and     di, KEY_QUEUE_SIZE - 1
        shl     di, 1
        mov     [keyQueue + di], ax
        inc     word [keyCount]
        popf
        mov     byte [keysQueued], 1
        loop    .copy
.feed:
        call    feedKeyboard
.done:
        ret
.full:
        jmp     beepIfWanted

; feedKeyboard: moves queued keys into the BIOS keyboard buffer while it has
; room. The buffer's bounds come from 0040:0080 and 0040:0082 when they
; describe a ring inside the BIOS data segment, else the original 1Eh-3Eh.
;   call with: DS = driver
;   returns:   AX, BX, CX, SI, DI changed; interrupt flag as it was
feedKeyboard:
        pushf
        cli
        push    es
        mov     ax, BIOS_DATA
        mov     es, ax                  ; ES = BIOS data
        mov     bx, [es:BIOS_KBD_START] ; BX = ring start
        mov     cx, [es:BIOS_KBD_END]   ; CX = ring end
        cmp     bx, BIOS_KBD_DEFAULT
        jb      .original
        cmp     cx, 0100h
        ja      .original
        mov     ax, cx
        sub     ax, bx
        jbe     .original
        cmp     ax, 4
        jae     .loop
.original:
        mov     bx, BIOS_KBD_DEFAULT
        mov     cx, BIOS_KBD_DEFAULT_END
.loop:
        cmp     word [keyCount], 0
        je      .done
        mov     di, [es:BIOS_KBD_TAIL]  ; DI = where the next key goes
        cmp     di, bx
        jb      .done                   ; a tail outside the ring: leave it
        cmp     di, cx
        jae     .done
        mov     ax, di
        add     ax, 2
        cmp     ax, cx
        jb      .noWrap
        mov     ax, bx
.noWrap:
        cmp     ax, [es:BIOS_KBD_HEAD]
        je      .done                   ; full
        mov     si, [keyHead]
        shl     si, 1
        mov     si, [keyQueue + si]
        mov     [es:di], si
        mov     [es:BIOS_KBD_TAIL], ax
        mov     ax, [keyHead]
        inc     ax
        and     ax, KEY_QUEUE_SIZE - 1
        mov     [keyHead], ax
        dec     word [keyCount]
        jmp     short .loop
.done:
        pop     es
        popf
        ret

; beepIfWanted: a short beep when the image has enablebeep(yes). The timer
; tick switches the speaker off again.
;   call with: DS = driver, ES = menu area
;   returns:   AX changed
beepIfWanted:
        cmp     word [es:IMG_ENABLE_BEEP], 0
        je      .done
        pushf
        cli
        mov     al, 0B6h                ; channel 2, both bytes, square wave
        out     PIT_CONTROL, al
        mov     ax, BEEP_DIVISOR
        out     PIT_CHANNEL_2, al
        mov     al, ah
        out     PIT_CHANNEL_2, al
        in      al, SPEAKER_CONTROL
        or      al, 03h
        out     SPEAKER_CONTROL, al
        mov     byte [beepTicks], BEEP_TICKS
        popf
.done:
        ret

; ---------------------------------------------------------------------------
; openMenu: pops up a menu in place of the one open. It opens only when its
; block is whole inside the image, its size is one menucomp can write, the
; cells under it fit between the image and the end of the area, the screen
; is in a text mode and the box fits on it; otherwise nothing changes but a
; beep (enablebeep). The cells under the box are saved at the top of the
; area, which a menu program loading new menus rarely reaches.
;   call with: BX = menu block, AL = index of the button that opened it, DS =
;              driver, ES = menu area
;   returns:   AX, BX, CX, DX, SI, DI changed
; ---------------------------------------------------------------------------
openMenu:
        push    ax
        push    bx
        call    closeMenu
        pop     bx
        pop     ax
        mov     [menuOrigin], al
        mov     cx, MENU_LINES
        call    checkBlock
        jc      .refuse
        mov     ax, [es:bx + MENU_ITEMS]
        or      ax, ax
        jz      .refuse
        cmp     ax, MAX_MENU_ITEMS
        ja      .refuse
        mov     [menuItems], ax
        mov     dx, [es:bx + MENU_WIDTH]
        cmp     dx, MIN_MENU_WIDTH
        jb      .refuse
        cmp     dx, MAX_MENU_WIDTH
        ja      .refuse
        mov     [menuWidth], dx
        add     ax, 2
        mov     [menuHeight], ax
        mul     dx                      ; AX = cells of the box (at most 2000)
        mov     cx, ax
        push    bx
        add     bx, MENU_LINES
        call    checkBlock              ; the lines
        pop     bx
        jc      .refuse
        shl     ax, 1                   ; AX = bytes to save the cells
        mov     dx, [capacity]
        sub     dx, ax
        jb      .refuse
        cmp     dx, [imageLength]
        jb      .refuse
        mov     [saveOffset], dx
        mov     dx, bx                  ; DX = the menu block
        mov     bx, [es:bx + MENU_TABLE]
        mov     cx, [menuItems]
        shl     cx, 1
        shl     cx, 1
        shl     cx, 1                   ; CX = bytes of the action table
        call    checkBlock
        jc      .refuse
        mov     [menuTable], bx
        mov     [menuRef], dx

        call    readScreen
        jc      .refuse
        mov     ax, [menuWidth]
        cmp     ax, [screenColumns]
        ja      .refuse
        mov     ax, [menuHeight]
        cmp     ax, [screenRows]
        ja      .refuse
        call    placeMenu               ; sets screenOffset

        xor     ax, ax
        cmp     word [es:IMG_NOVICE_MODE], 0
        je      .firstItem
        mov     ax, [menuItems]
        dec     ax                      ; novices start on the exit item
.firstItem:
        mov     [barItem], ax
        mov     byte [axisMenu + AXIS_DIRECTION], 0
        mov     word [axisMenu + AXIS_ACCUMULATED], 0
        mov     word [axisMenu + AXIS_SKIP], 0
        call    drawBox
        mov     byte [menuOpen], 1
        call    barAttribute
        jmp     paintBar
.refuse:
        jmp     beepIfWanted

; readScreen: the text screen as the BIOS describes it. Fails in graphics
; modes and for a page that would reach past the text buffer.
;   call with: DS = driver
;   returns:   CF set when no menu can be shown; else videoSegment,
;              screenColumns, screenRows, screenStride, cursorColumn,
;              cursorRow and the page start (in screenOffset) set;
;              AX, CX, DX, SI changed
readScreen:
        push    es
        mov     ax, BIOS_DATA
        mov     es, ax                  ; ES = BIOS data
        mov     al, [es:BIOS_VIDEO_MODE]
        mov     [openedMode], al
        mov     dx, MONO_TEXT
        cmp     al, MONO_MODE
        je      .text
        mov     dx, COLOUR_TEXT
        cmp     al, 3
        ja      .refuse                 ; graphics modes
.text:
        mov     [videoSegment], dx
        mov     ax, [es:BIOS_COLUMNS]
        cmp     ax, 20
        jb      .refuse
        cmp     ax, 132
        ja      .refuse
        mov     [screenColumns], ax
        shl     ax, 1
        mov     [screenStride], ax
        mov     cl, [es:BIOS_ROWS]
        mov     [openedRows], cl
        xor     ch, ch
        inc     cx                      ; CX = rows, when the BIOS keeps them
        cmp     cx, 12
        jb      .cga                    ; 0: a BIOS that does not
        cmp     cx, 60
        jbe     .rows
.cga:
        mov     cx, 25
.rows:
        mov     [screenRows], cx
        mul     cx                      ; AX = bytes of a page (DX = 0)
        mov     si, [es:BIOS_PAGE_START]
        mov     [openedPageStart], si
        add     ax, si
        jc      .refuse
        cmp     ax, TEXT_REGION
        ja      .refuse
        mov     [screenOffset], si
        mov     bl, [es:BIOS_ACTIVE_PAGE]
        and     bx, 7
        shl     bx, 1
        mov     ax, [es:BIOS_CURSOR + bx]
        mov     bl, ah
        xor     ah, ah
        mov     [cursorColumn], ax
        xor     bh, bh
        mov     [cursorRow], bx
        pop     es
        clc
        ret
.refuse:
        pop     es
        stc
        ret

; placeMenu: where the box goes. fixedmenu(yes): centred on menucenter
; (column, row, from 0). Otherwise just below the text cursor's line, or
; above it when there is no room below, centred on the cursor's column. In
; every case moved wholly onto the screen.
;   call with: DS = driver, ES = menu area, readScreen done, the box no
;              larger than the screen
;   returns:   screenOffset = the box's top-left cell; AX, BX, CX, DX changed
placeMenu:
        cmp     word [es:IMG_FIXED_MENU], 0
        je      .free
        mov     ax, [es:IMG_CENTER_ROW]
        mov     bx, [menuHeight]
        shr     bx, 1
        sub     ax, bx                  ; AX = top row
        mov     cx, [es:IMG_CENTER_COLUMN]
        jmp     short .column
.free:
        mov     ax, [cursorRow]
        inc     ax                      ; the line below the cursor
        mov     bx, ax
        add     bx, [menuHeight]
        cmp     bx, [screenRows]
        jbe     .freeColumn
        mov     ax, [cursorRow]
        sub     ax, [menuHeight]        ; above the cursor's line
.freeColumn:
        mov     cx, [cursorColumn]
.column:
        mov     bx, [menuWidth]
        shr     bx, 1
        sub     cx, bx                  ; CX = left column
        mov     bx, [screenRows]
        sub     bx, [menuHeight]        ; BX = last top row that fits
        call    clampSigned             ; AX = top row
        push    ax
        mov     ax, cx
        mov     bx, [screenColumns]
        sub     bx, [menuWidth]         ; BX = last left column that fits
        call    clampSigned
        mov     cx, ax                  ; CX = left column
        pop     ax                      ; AX = top row
        mul     word [screenColumns]    ; AX = cells above the box (DX = 0)
        add     ax, cx
        shl     ax, 1
        add     [screenOffset], ax      ; page start + the box's first cell
        ret

; clampSigned: keeps a signed number within 0 and a limit.
;   call with: AX = number, BX = limit (0 or more)
;   returns:   AX within 0..BX
clampSigned:
        cmp     ax, bx
        jle     .notAbove
        mov     ax, bx
.notAbove:
        or      ax, ax
        jns     .done
        xor     ax, ax
.done:
        ret

; ---------------------------------------------------------------------------
; drawBox: saves the cells under the box at saveOffset (two bytes a cell,
; row by row) and draws the menu's lines over them.
;   call with: DS = driver; menuRef, menuWidth, menuHeight, saveOffset,
;              videoSegment, screenOffset and screenStride set
;   returns:   AX, BX, CX, DX, SI, DI changed
; ---------------------------------------------------------------------------
drawBox:
        push    ds
        push    es
        mov     si, [menuRef]
        add     si, MENU_LINES          ; SI = the top line in the image
        mov     bx, [saveOffset]        ; BX = where the cells go
        mov     di, [screenOffset]      ; DI = the box's top-left cell
        mov     dx, [menuHeight]        ; DX = rows to draw
        mov     es, [videoSegment]      ; ES = text buffer
        mov     ds, [menuSegment]       ; DS = menu area (driver via CS)
.row:
        mov     cx, [cs:menuWidth]
        push    di
.cell:
        mov     ax, [es:di]             ; AX = the program's cell
        mov     [bx], ax
        add     bx, 2
        lodsb                           ; AL = the menu's character
        mov     ah, BOX_ATTRIBUTE
        stosw
        loop    .cell
        pop     di
        add     di, [cs:screenStride]   ; DI = the next row's first cell
        dec     dx
        jnz     .row
        pop     es
        pop     ds
        ret

; closeMenu: puts the saved cells back, exactly as they were, when a menu is
; open; nothing otherwise.
;   call with: DS = driver
;   returns:   AX, BX, CX, DX, SI, DI changed
closeMenu:
        cmp     byte [menuOpen], 0
        je      .done
        mov     byte [menuOpen], 0
        call    sameScreen
        jne     .done                   ; drawn on a screen that is gone
        push    ds
        push    es
        mov     si, [saveOffset]        ; SI = saved cells
        mov     di, [screenOffset]      ; DI = the box's top-left cell
        mov     dx, [menuHeight]
        mov     ax, [menuWidth]
        mov     bx, [screenStride]
        sub     bx, ax
        sub     bx, ax                  ; BX = from a row's end to the next
        mov     es, [videoSegment]
        mov     ds, [menuSegment]
.row:
        mov     cx, ax
        rep     movsw
        add     di, bx
        dec     dx
        jnz     .row
        pop     es
        pop     ds
.done:
        ret

; sameScreen: whether the screen is still the one the open menu was drawn
; on: the same video mode, columns, rows and page as the BIOS keeps them.
; A program that changed any of them has a new picture there, which the
; menu's saved cells or its bar must not be written into.
;   call with: DS = driver
;   returns:   ZF set when it is the same; AX changed
sameScreen:
        push    es
        mov     ax, BIOS_DATA
        mov     es, ax                  ; ES = BIOS data
        mov     al, [es:BIOS_VIDEO_MODE]
        cmp     al, [openedMode]
        jne     .done
        mov     al, [es:BIOS_ROWS]
        cmp     al, [openedRows]
        jne     .done
        mov     ax, [es:BIOS_COLUMNS]
        cmp     ax, [screenColumns]
        jne     .done
        mov     ax, [es:BIOS_PAGE_START]
        cmp     ax, [openedPageStart]
.done:
        pop     es
        ret

; barAttribute: the highlight's attribute: reverse video, or bright.
;   call with: DS = driver, ES = menu area
;   returns:   AL = attribute
barAttribute:
        mov     al, BAR_REVERSE
        cmp     word [es:IMG_REVERSE_VIDEO], 0
        jne     .done
        mov     al, BAR_BRIGHT
.done:
        ret

; paintBar: gives the item line of barItem, between the two frame bars, an
; attribute.
;   call with: AL = attribute, DS = driver, a menu on the screen
;   returns:   AX, CX, DX, DI changed
paintBar:
        push    es
        push    ax
        mov     ax, [barItem]
        inc     ax                      ; below the top line
        mul     word [screenStride]
        add     ax, [screenOffset]
        add     ax, 3                   ; column 1's attribute byte
        mov     di, ax
        pop     ax
        mov     cx, [menuWidth]
        sub     cx, 2
        mov     es, [videoSegment]
.cell:
        mov     [es:di], al
        add     di, 2
        loop    .cell
        pop     es
        ret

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
dosMessage          db "VARNEL needs DOS 2.0 or later.", 13, 10, "$"
alreadyMessage      db "A resident mouse driver is already loaded.", 13, 10, "$"
memoryMessage       db "Not enough memory for VARNEL.", 13, 10, "$"
capacityMessage     db "The menu area must be 256 to 32767 bytes (/C:bytes).", 13, 10, "$"
areaMessage         db " bytes for menus; a menu program loads them.", 13, 10, "$"
lateMessage         db "The serial vector is taken when a menu program asks.", 13, 10, "$"
removedMessage      db "VARNEL removed from memory.", 13, 10, "$"
notResidentMessage  db "VARNEL is not resident.", 13, 10, "$"
takenMessage        db "VARNEL cannot be removed: another program has taken over its interrupts.", 13, 10, "$"

%include "serial_setup.inc"

lateHook            db 0                    ; 1: /L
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
        call    checkUart
        mov     al, [forcedProtocol]
        or      al, al
        jnz     .protocol
        call    detectProtocol          ; AL = protocol
.protocol:
        mov     [protocol], al

        ; Our IRQ stays masked until a menu program has loaded menus.
        cli
        in      al, PIC_MASK
        or      al, [irqBit]
        out     PIC_MASK, al
        sti

        mov     ax, 3533h
        int     21h
        mov     [oldMouse], bx
        mov     [oldMouse + 2], es
        mov     dx, mouseHandler
        mov     ax, 2533h
        int     21h
        mov     ax, 3508h
        int     21h
        mov     [oldTimer], bx
        mov     [oldTimer + 2], es
        mov     dx, timerHandler
        mov     ax, 2508h
        int     21h
        mov     ax, 3509h
        int     21h
        mov     [oldKeyboard], bx
        mov     [oldKeyboard + 2], es
        mov     dx, keyboardHandler
        mov     ax, 2509h
        int     21h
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
        mov     es, [PSP_ENVIRONMENT]
        mov     ah, 49h
        int     21h                     ; the environment goes back to DOS
        mov     word [PSP_ENVIRONMENT], 0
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

; readOptions: /1 /2 /D /7 /8 /C:bytes /L /U, either case, "-" as well as
; "/". Anything else prints the usage and ends.
;   call with: DS = our PSP
;   returns:   port, protocol, capacity and flags set; AX, BX, CX, DX, SI changed
readOptions:
        call    firstOption
.next:
        call    nextOption
        jc      .done
        cmp     al, 'L'
        je      .late
        cmp     al, 'U'
        je      .unload
        cmp     al, 'C'
        je      .capacity
        mov     dx, usageMessage
        jmp     failWith
.done:
        ret
.late:
        mov     byte [lateHook], 1
        jmp     .next
.unload:
        mov     byte [unloadWanted], 1
        jmp     .next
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
        jmp     .next
.badCapacity:
        mov     dx, capacityMessage
        jmp     failWith

; refuseSecondCopy: ends the program when a resident mouse driver that menu
; programs can find is already there (on interrupt 33h, or on either serial
; vector), or ALTDRIVE is on interrupt 33h.
;   returns: AX, BX, CX, DX, SI, DI, ES changed
refuseSecondCopy:
        mov     ax, 3533h
        int     21h                     ; ES:BX = int 33h handler
        call    ourDriverAt             ; ALTDRIVE carries no signatures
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
        cmp     word [es:bx + ENTRY_SIGNATURE_1], SERIAL_SIGNATURE_1
        jne     .none
        cmp     word [es:bx + ENTRY_SIGNATURE_2], SERIAL_SIGNATURE_2
        je      .refuse
.none:
        ret
.refuse:
        mov     dx, alreadyMessage
        jmp     failWith

; unload: /U. Finds the resident VARNEL through interrupt 33h and removes
; it when every vector it took still leads to it: the vectors get back what
; they had, its IRQ is masked, its UART falls silent and DOS gets its memory.
unload:
        mov     ax, 3533h
        int     21h                     ; ES:BX = int 33h handler
        cmp     bx, mouseHandler
        jne     .notResident
        mov     si, driverId
        mov     di, si
        mov     cx, 6
        repe    cmpsb
        jne     .notResident
        mov     bp, es                  ; BP = the resident driver's segment
        mov     ax, 3508h
        int     21h
        cmp     bx, timerHandler
        jne     .taken
        mov     ax, es
        cmp     ax, bp
        jne     .taken
        mov     ax, 3509h
        int     21h
        cmp     bx, keyboardHandler
        jne     .taken
        mov     ax, es
        cmp     ax, bp
        jne     .taken
        mov     es, bp                  ; ES = the resident driver
        xor     ax, ax
        mov     ds, ax                  ; DS = interrupt table
        xor     bx, bx
        cmp     byte [es:serialHooked], 0
        je      .free
        mov     bl, [es:serialVector]
        shl     bx, 1
        shl     bx, 1                   ; BX = its serial vector's offset
        cmp     word [bx], serialHandler
        jne     .taken
        cmp     [bx + 2], bp
        jne     .taken
.free:
        cli
        or      bx, bx
        jz      .others
        mov     si, oldSerial
        mov     di, bx
        call    restoreVector
.others:
        mov     si, oldMouse
        mov     di, 33h * 4
        call    restoreVector
        mov     si, oldTimer
        mov     di, 08h * 4
        call    restoreVector
        mov     si, oldKeyboard
        mov     di, 09h * 4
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
