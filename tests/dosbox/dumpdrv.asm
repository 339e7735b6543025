; dumpdrv.asm - DUMPDRV.COM, a test-only probe: writes what a resident
; driver holds in its menu area, and the 8259 mask register, to a file.
;
; Usage: DUMPDRV filename
;
; It finds the driver the way menu programs do, by the signature below the
; handler of vector 0Ch and then of vector 0Bh, but it never calls interrupt
; 33h, so looking changes nothing. The file holds:
;   the menu area from offset 0, as many bytes as the copied image's length
;   word (offset 44) says, at most the driver's capacity;
;   then one byte: the 8259 mask register (port 21h);
;   then one byte: the driver's IRQ (4 for vector 0Ch, 3 for vector 0Bh).
; When no driver answers, the file holds the mask register and an IRQ of 0
; only, and the exit code is 1.
; Exit code 0 when the driver was found and the file written, 1 otherwise
; (with a message).

        cpu     8086
        bits    16
        org     100h

%include "contract.inc"                  ; the image's header, the driver's words, the PC
IMAGE_LENGTH        equ IMG_LENGTH          ; in the menu area

start:
        cld
        call    readFileName            ; fileName set, or ends

        ; Find the driver: first serial port, then second.
        xor     ax, ax
        mov     es, ax                  ; ES = interrupt table
        mov     byte [trailer + 1], 4
        les     bx, [es:0Ch * 4]        ; ES:BX = IRQ4 handler
        call    hasSerialSignature
        je      .found
        xor     ax, ax
        mov     es, ax
        mov     byte [trailer + 1], 3
        les     bx, [es:0Bh * 4]        ; ES:BX = IRQ3 handler
        call    hasSerialSignature
        je      .found
        mov     byte [trailer + 1], 0
        mov     byte [driverMissing], 1
        xor     cx, cx                  ; CX = 0: no area to write
        jmp     .sized

.found:
        ; CX = bytes to write: the image length, at most the capacity.
        mov     dx, [es:bx + ENTRY_CAPACITY] ; DX = capacity
        mov     es, [es:bx + ENTRY_DATA_SEGMENT]
        mov     [areaSegment], es       ; ES = menu area
        mov     cx, [es:IMAGE_LENGTH]
        cmp     cx, dx
        jbe     .sized
        mov     cx, dx
.sized:
        mov     [areaLength], cx

        in      al, PIC_MASK
        mov     [trailer], al

        ; Create the file and write the area, then the trailer.
        mov     dx, [fileName]          ; DS:DX = file name
        xor     cx, cx                  ; CX = normal attributes
        mov     ah, 3Ch
        int     21h                     ; AX = handle
        jc      writeFailed
        mov     bx, ax                  ; BX = handle

        mov     cx, [areaLength]
        push    ds
        mov     ds, [areaSegment]
        xor     dx, dx                  ; DS:DX = menu area
        mov     ah, 40h
        int     21h
        pop     ds
        jc      writeFailed
        cmp     ax, [areaLength]
        jne     writeFailed

        mov     dx, trailer             ; DS:DX = mask and IRQ
        mov     cx, 2
        mov     ah, 40h
        int     21h
        jc      writeFailed
        cmp     ax, 2
        jne     writeFailed

        mov     ah, 3Eh
        int     21h
        jc      writeFailed
        mov     dx, notFoundMessage
        cmp     byte [driverMissing], 0
        jne     failWith
        mov     ax, 4C00h
        int     21h

writeFailed:
        mov     dx, writeMessage
; failWith: prints a message and ends with exit code 1.
;   call with: DS:DX = "$"-terminated message
failWith:
        mov     ah, 09h
        int     21h
        mov     ax, 4C01h
        int     21h

; hasSerialSignature: tests the two signature words below a handler entry.
;   call with: ES:BX = handler entry
;   returns:   ZF set when both words match
hasSerialSignature:
        cmp     word [es:bx + ENTRY_SIGNATURE_1], SERIAL_SIGNATURE_1
        jne     .done
        cmp     word [es:bx + ENTRY_SIGNATURE_2], SERIAL_SIGNATURE_2
.done:
        ret

; readFileName: takes the first word of the command tail as the file name
; and ends it with a zero in place.
;   call with: DS = our PSP
;   returns:   fileName = its offset; AX, CX, SI changed. Ends the program
;              when there is no word.
readFileName:
        mov     si, PSP_TAIL
        lodsb
        mov     cl, al
        xor     ch, ch                  ; CX = characters in the tail
.skip:
        jcxz    .missing
        cmp     byte [si], ' '
        ja      .word
        inc     si
        dec     cx
        jmp     .skip
.word:
        mov     [fileName], si
.scan:
        jcxz    .end
        cmp     byte [si], ' '
        jbe     .end
        inc     si
        dec     cx
        jmp     .scan
.end:
        mov     byte [si], 0
        ret
.missing:
        mov     dx, usageMessage
        jmp     failWith

fileName            dw 0                    ; offset of the name in the tail
areaSegment         dw 0
areaLength          dw 0
trailer             db 0, 0                 ; mask register, IRQ
driverMissing       db 0                    ; 1: no driver found
usageMessage        db "Usage: DUMPDRV filename", 13, 10, "$"
notFoundMessage     db "DUMPDRV: no driver on vector 0Ch or 0Bh", 13, 10, "$"
writeMessage        db "DUMPDRV: the file cannot be written", 13, 10, "$"
