; loader.asm - the loader that begins every menu program.
;
; menucomp writes these 536 bytes, unchanged, in front of every menu image.
; DOS loads the resulting .COM program at offset 100h of a fresh segment and
; jumps there. The loader prints its banner, finds the resident mouse driver
; through the interrupt table, checks the image's version and size against
; the driver, copies the image into the driver's menu data area, prints the
; image's comment text from the driver's copy, enables the driver's serial
; interrupt at the 8259 and ends. Nothing stays resident.
;
; Every field below is at a fixed address: programs already written carry
; these bytes, so the layout never moves. The assembler stops (%error) when
; any of them would.
;
;   file   address size  contents
;   000h   100h      3   near jump to main (E9 19 01)
;   003h   103h      1   enableMask: mask register AND value that enables the
;                        driver's IRQ; 0 in the file, set by the search
;   004h   104h      2   driverEntryOffset  \ the driver's serial interrupt
;   006h   106h      2   driverEntrySegment / handler; 0 in the file
;   008h   108h      2   driverDataSegment: where the image goes; 0 in the file
;   00Ah   10Ah      1   mouseAttempted: 1 once interrupt 33h was asked; 0 in
;                        the file
;   00Bh   10Bh     40   notFoundMessage, "$"-terminated
;   033h   133h     82   versionMessage, "$"-terminated
;   085h   185h     90   sizeMessage, "$"-terminated
;   0DFh   1DFh     61   banner, "$"-terminated
;   11Ch   21Ch    252   code (main and its routines), zero-padded
;   218h   318h      -   first byte of the menu image (not part of the loader)
;
; The driver, seen from here:
;
;   serial handler entry - 8   capacity of the menu data area (signed word)
;                        - 6   ABCDh  \ signature
;                        - 4   FEDCh  /
;                        - 2   segment of the menu data area
;   menu data area     + 2     the driver's menu version word
;   int 33h entry      - 4     ABCDh  \ signature
;                      - 2     DCBAh  /
;   int 33h, AX = 0053h        makes the driver hook its serial vector

        cpu     8086
        bits    16
        org     100h

; ---------------------------------------------------------------------------
; Fixed sizes and addresses
; ---------------------------------------------------------------------------
%include "contract.inc"                  ; the image's header, the driver's words, STUB_SIZE
CODE_START          equ 21Ch                ; the jump at 100h lands here
IMAGE               equ 100h + STUB_SIZE    ; 318h: the image's first byte

; Header words of the image, as addresses in this program's segment.
IMAGE_VERSION       equ IMAGE + IMG_VERSION ; menu format version
IMAGE_REQUIREMENT   equ IMAGE + IMG_REQUIREMENT ; image + work area, in bytes
IMAGE_LENGTH        equ IMAGE + IMG_LENGTH  ; bytes to copy

; The same header, seen in the driver's copy at offset 0 of its data area.
COPY_COMMENT_OFFSET equ IMG_COMMENT_TEXT    ; where the comment text starts

; Driver fields: ENTRY_* (below the serial handler entry), the signatures and
; MOUSE_HOOK_SERIAL come from contract.inc.
DRIVER_VERSION      equ IMG_VERSION         ; the driver's version word in the menu data area

; Interrupt table (segment 0): offset word, then segment word.
VECTOR_IRQ4         equ 0Ch * 4             ; first serial port
VECTOR_IRQ3         equ 0Bh * 4             ; second serial port
VECTOR_MOUSE        equ 33h * 4

; 8259 interrupt controller: a set bit in the mask register masks its IRQ.
PIC_MASK_PORT       equ 21h
ENABLE_IRQ4         equ 0EFh                ; bit 4 clear
ENABLE_IRQ3         equ 0F7h                ; bit 3 clear

DOS_PRINT           equ 09h                 ; int 21h: print "$"-terminated

; ---------------------------------------------------------------------------
; Run-time fields (zero in the file; set by findDriver)
; ---------------------------------------------------------------------------
start:
        jmp     near main

enableMask          db 0
driverEntryOffset   dw 0                    ; driverEntryOffset and
driverEntrySegment  dw 0                    ; driverEntrySegment form a far
driverDataSegment   dw 0                    ; pointer (read with les)
mouseAttempted      db 0

; ---------------------------------------------------------------------------
; Messages. The three failure messages end without a line break; the banner
; ends with an empty line.
; ---------------------------------------------------------------------------
%if ($ - $$) != 00Bh
  %error "run-time fields moved: the messages must start at 10Bh"
%endif
notFoundMessage:
        db      "Unable to locate Resident Mouse driver.$"
%if ($ - $$) != 033h
  %error "not-found message changed length: it must end at 133h"
%endif
versionMessage:
        db      "Unable to load menus: Menu version does not", 13, 10
        db      "match Resident Mouse driver version.$"
%if ($ - $$) != 085h
  %error "version message changed length: it must end at 185h"
%endif
sizeMessage:
        db      "Unable to load menus: Menu size exceeds current", 13, 10
        db      "Resident Mouse driver memory allocation.$"
%if ($ - $$) != 0DFh
  %error "size message changed length: it must end at 1DFh"
%endif
banner:
        db      "LOADMENU  Version 3.01", 13, 10
noticeLine:
        db      "Copyright 1987 Kestrix Mouse Co."
%if ($ - noticeLine) != 32
  %error "the notice line must be exactly 32 characters"
%endif
        db      13, 10, 13, 10, "$"
%if ($ - $$) != CODE_START - 100h
  %error "banner changed length: the code must start at 21Ch"
%endif

; ---------------------------------------------------------------------------
; main: the whole run, in order. Every path ends through int 20h.
; ---------------------------------------------------------------------------
        times   (CODE_START - 100h) - ($ - $$) db 0
main:
        mov     ax, cs
        mov     ds, ax                  ; DS = our segment (= CS = SS)
        cld                             ; string moves go upwards

        mov     dx, banner              ; DS:DX = banner
        call    print

        call    findDriver              ; comes back only when found

        ; Version test, before anything else of the driver is looked at.
        mov     es, [driverDataSegment] ; ES = menu data area
        mov     ax, [IMAGE_VERSION]     ; AX = image's version
        mov     dx, versionMessage      ; DS:DX = message if it differs
        cmp     ax, [es:DRIVER_VERSION]
        jne     fail

        ; Capacity test, signed: a requirement equal to the capacity fits.
        les     bx, [driverEntryOffset] ; ES:BX = driver's serial entry
        mov     ax, [IMAGE_REQUIREMENT] ; AX = image + work area
        mov     dx, sizeMessage         ; DS:DX = message if too big
        cmp     ax, [es:bx + ENTRY_CAPACITY]
        jg      fail

        ; Mask the driver's IRQ while its menus are replaced, so that its
        ; handler can never run on a half-copied image. Only its own bit is
        ; set; the rest of the mask stays as it was.
        mov     ah, [enableMask]
        not     ah                      ; AH = the driver's IRQ bit alone
        call    maskIrq

        ; Copy the image, byte by byte, upwards, to offset 0 of the area.
        mov     es, [driverDataSegment] ; ES:DI = menu data area, offset 0
        xor     di, di
        mov     si, IMAGE               ; DS:SI = our image
        mov     cx, [IMAGE_LENGTH]      ; CX = image length
        cld                             ; upwards, whatever an int 21h hook left
        rep     movsb

        ; Print the comment text from the driver's copy, so the user sees
        ; what the driver now holds.
        push    ds
        mov     ds, [driverDataSegment] ; DS = menu data area
        mov     dx, [COPY_COMMENT_OFFSET] ; DS:DX = comment text
        call    print
        pop     ds                      ; DS = our segment

        ; Enable the driver's IRQ: clear its bit, keep every other bit.
        mov     ah, [enableMask]        ; AH = all ones but the driver's bit
        call    unmaskIrq

        int     20h

; fail: the shared failure exit. Nothing has been copied and the mask
; register has not been touched.
;   call with: DS:DX = failure message
fail:
        call    print
        int     20h

; ---------------------------------------------------------------------------
; print: writes a "$"-terminated text to standard output.
;   call with: DS:DX = text
;   returns:   AX changed (DOS returns AL = "$")
; ---------------------------------------------------------------------------
print:
        mov     ah, DOS_PRINT
        int     21h
        ret

; ---------------------------------------------------------------------------
; maskIrq / unmaskIrq: read-modify-write of the 8259 mask register. The
; three steps run with interrupts off, so no handler can change the mask
; between our read and our write and have its change undone.
;   maskIrq   call with: AH = bits to set
;   unmaskIrq call with: AH = bits to keep (AND value)
;   returns:   AL = new mask; interrupt flag as it was on entry
; ---------------------------------------------------------------------------
maskIrq:
        pushf
        cli
        in      al, PIC_MASK_PORT       ; AL = current mask
        or      al, ah
        jmp     short writeMask
unmaskIrq:
        pushf
        cli
        in      al, PIC_MASK_PORT       ; AL = current mask
        and     al, ah
writeMask:
        out     PIC_MASK_PORT, al
        popf
        ret

; ---------------------------------------------------------------------------
; findDriver: looks for the driver's signature below the handlers of the
; first serial port (vector 0Ch) and then the second (vector 0Bh). When
; neither has it, asks the driver once through interrupt 33h to take its
; vector and looks again. The first serial port always wins.
;   call with: DS = our segment
;   returns:   (found) enableMask, driverEntryOffset, driverEntrySegment and
;              driverDataSegment set; DS = our segment, direction flag clear;
;              AX, BX, CX, DX, SI, DI, BP and ES may be changed (the
;              driver's int 33h handler may change any of them).
;              (not found) does not return: drops its return address and
;              takes the failure exit with the not-found message.
; ---------------------------------------------------------------------------
findDriver:
        mov     byte [mouseAttempted], 0
.search:
        xor     ax, ax
        mov     es, ax                  ; ES = interrupt table
        les     bx, [es:VECTOR_IRQ4]    ; ES:BX = first port's handler
        mov     dl, ENABLE_IRQ4         ; DL = enable mask if it is ours
        call    hasSerialSignature
        je      .found

        xor     ax, ax
        mov     es, ax                  ; ES = interrupt table
        les     bx, [es:VECTOR_IRQ3]    ; ES:BX = second port's handler
        mov     dl, ENABLE_IRQ3
        call    hasSerialSignature
        je      .found

        cmp     byte [mouseAttempted], 0
        jne     .notFound               ; interrupt 33h is asked only once
        mov     byte [mouseAttempted], 1
        xor     ax, ax
        mov     es, ax                  ; ES = interrupt table
        les     bx, [es:VECTOR_MOUSE]   ; ES:BX = interrupt 33h entry
        cmp     word [es:bx + MOUSE_ENTRY_SIGNATURE_1], MOUSE_SIGNATURE_1
        jne     .notFound
        cmp     word [es:bx + MOUSE_ENTRY_SIGNATURE_2], MOUSE_SIGNATURE_2
        jne     .notFound
        mov     ax, MOUSE_HOOK_SERIAL
        int     33h
        ; The driver's answer is not used, and no register is trusted to
        ; have survived the call.
        mov     ax, cs
        mov     ds, ax                  ; DS = our segment
        cld
        jmp     .search

.found:
        mov     [driverEntryOffset], bx
        mov     [driverEntrySegment], es
        mov     ax, [es:bx + ENTRY_DATA_SEGMENT]
        mov     [driverDataSegment], ax
        mov     [enableMask], dl
        ret

.notFound:
        pop     ax                      ; drop the return address
        mov     dx, notFoundMessage     ; DS:DX = not-found message
        jmp     fail

; ---------------------------------------------------------------------------
; hasSerialSignature: tests the two signature words below a handler entry.
;   call with: ES:BX = handler entry
;   returns:   ZF set when both words match
; ---------------------------------------------------------------------------
hasSerialSignature:
        cmp     word [es:bx + ENTRY_SIGNATURE_1], SERIAL_SIGNATURE_1
        jne     .done
        cmp     word [es:bx + ENTRY_SIGNATURE_2], SERIAL_SIGNATURE_2
.done:
        ret

codeEnd:
%if (codeEnd - $$) > STUB_SIZE
  %error "the code does not fit between 21Ch and 317h"
%endif
        times   STUB_SIZE - ($ - $$) db 0
