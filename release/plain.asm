; plain.asm - PLAIN.COM, the application that MOUSE.BAT starts under the
; generic pop-up menus (MOUSE PLAIN runs VARNEL, then P_PLAIN, then PLAIN).
;
; The generic menus are meant for the DOS prompt and for whatever program
; the user starts from it, so there is nothing for an application to do:
; PLAIN ends at once with exit code 0 and prints nothing. The menus stay
; active because they live in VARNEL, not here; PLAIN stays in no memory
; and touches no vector, so the prompt comes back exactly as VARNEL and the
; menu program left it. Any command tail (MOUSE.BAT passes %2) is ignored.
;
; Layout (a .COM program, loaded at 0100h of its PSP):
;   0100h  mov ax, 4C00h     ; AH = 4Ch end program, AL = 0 exit code
;   0103h  int 21h
; Function 4Ch (DOS 2 and later, as VARNEL itself needs) hands the exit code
; to the batch file, so ERRORLEVEL is 0 after PLAIN.

        cpu     8086
        org     0100h

start:  mov     ax, 4C00h               ; AH = end program, AL = exit code 0
        int     21h

