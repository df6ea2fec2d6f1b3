; EVERY.SNA as assembler source, written by qelt.
; pasmo --bin assembles it back to the snapshot's 48 KiB, 4000h-FFFFh.
; Registers: PC 8000h, SP 0FF00h, IM 1, interrupts enabled

ROM_0D6B EQU 0D6Bh                      ; Handle CLS command
cls EQU 0DAFh                           ; Clear the whole display area

        ORG 4000h
; Starts in the ROM
        NOP
; ... and 1 more of that line
        DEFB 00h,00h,00h,00h,00h,00h,00h,00h
; ... and 2046 more of that line
        DEFB 00h,00h,00h,00h,00h,00h

; Main routine; calls the ROM
start:
        LD   HL,DATA
        CALL ROM_0D6B
        CALL cls
        LD   A,(L9010)

; Starts inside SET 5,(IY+02h)
        SET  5,(IY+02h)
        JR   L8014
        DEFB 0C3h,16h                   ; JP   8016h (a label stands inside it)
L8014:
        ADD  A,B
        LD   BC,1234h
        DEFB 0DDh,01h,00h,00h           ; +LD   BC,0000h (prefix with no effect)
        DEFB 0EDh,4Ch                   ; *NEG (undocumented)
        DEFB 0EDh,63h,00h,90h           ; LD   (9000h),HL (ED form of an instruction pasmo writes shorter)
ld_2:
        DJNZ ld_2
        LD   A,IYH
        DEFB 0DDh                       ; LD   (IX-02h),2Ah (a label stands inside it)
inside:
        LD   (HL),0FEh
        DEFB 2Ah,3Eh                    ; LD   HL,(003Eh) (runs past the end of the code)
        DEFB 00h,00h,00h,00h,00h,00h,00h,00h
; ... and 505 more of that line
        DEFB 00h,00h,00h,00h,00h

; Table and texts
DATA:
        DEFB 00h,01h,02h,03h,04h,05h,06h,07h
        DEFM "HELLO, W"
L9010:
        DEFM "ORLD"
        DEFB 00h,00h,00h,00h,00h,00h,00h,00h
        DEFB 00h,00h,00h,00h
DATA_2:
        DEFB 22h,5Ch
        DEFM "ABCD"
        DEFB 80h,00h,00h,00h,00h,00h,00h,00h
        DEFB 00h,00h
my_label:
        DEFB 00h,00h,00h,00h,00h,00h,00h,00h
; ... and 3576 more of that line
        DEFB 00h,00h,00h,00h

; The end of memory
        DEFB 18h,7Fh                    ; JR   007Dh (jumps round the end of memory)
        NOP
last:
        DEFB 18h                        ; JR   d (runs past the end of memory)
