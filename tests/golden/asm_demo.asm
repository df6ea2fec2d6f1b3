; DEMO.SNA as assembler source, written by qelt.
; pasmo --bin assembles it back to the snapshot's 48 KiB, 4000h-FFFFh.
; Registers: PC 10ACh, SP 0EFEEh, IM 1, interrupts enabled

ROM_03B5 EQU 03B5h                      ; Routine to control loudspeaker
ROM_0D6B EQU 0D6Bh                      ; Handle CLS command
ROM_1601 EQU 1601h                      ; Open a channel for a stream
ROM_203C EQU 203Ch
ROM_2D2B EQU 2D2Bh                      ; Stack the BC register pair
ROM_2DE3 EQU 2DE3h                      ; Print a floating point number

        ORG 4000h
; Prints two messages and plays middle C
demo:
        LD   A,02h
        CALL ROM_1601
        LD   DE,message1
        LD   BC,001Eh
        CALL ROM_203C
        LD   HL,message2
nextchar:
        LD   A,(HL)
        CP   0FFh
        JR   Z,tune
        RST  10H
        INC  HL
        JR   nextchar
tune:
        LD   HL,0667h
        LD   DE,0083h
        CALL ROM_03B5
        RET

; Clears the screen; prints 12345 through the calculator
clear:
        CALL ROM_0D6B
        RET
number:
        LD   BC,3039h
        CALL ROM_2D2B
        CALL ROM_2DE3
        RET
        DEFB 00h,00h,00h,00h,00h,00h,00h,00h
        DEFB 00h,00h,00h,00h,00h,00h

; First message, printed by PR-STRING
message1:
        DEFB 16h,13h,02h,10h,05h
        DEFM "Hello from machine code"
        DEFB 10h,07h,00h,00h

; Second message, printed by RST 10h, ended by FFh
message2:
        DEFB 16h,15h,02h,11h,02h
        DEFM "RST 10h prints this"
        DEFB 11h,01h,0FFh,00h,00h,00h,00h,00h
        DEFB 00h,00h,00h,00h,00h,00h,00h,00h
; ... and 474 more of that line
        DEFB 00h,66h,0FFh,0FFh,0FFh,7Eh,3Ch,18h
        DEFB 18h,3Ch,7Eh,0DBh,0FFh,24h,5Ah,0A5h
        DEFB 18h,18h,3Ch,7Eh,0FFh,0DBh,18h,24h
        DEFB 10h,54h,38h,0FEh,38h,54h,10h,00h
        DEFB 00h
        DEFM "~@|@@~"
        DEFB 00h,00h
        DEFM "~@|@@@"
        DEFB 00h,00h
        DEFM "<B@NB<"
        DEFB 00h,00h
        DEFM "BB~BBB"
        DEFB 00h,00h,3Eh,08h,08h,08h,08h,3Eh
        DEFB 00h,00h,02h,02h,02h,42h,42h,3Ch
        DEFB 00h,00h
        DEFM "DHpHDB"
        DEFB 00h,00h
        DEFM "@@@@@~"
        DEFB 00h,00h
        DEFM "BfZBBB"
        DEFB 00h,00h
        DEFM "BbRJFB"
        DEFB 00h,00h
        DEFM "<BBBB<"
        DEFB 00h,00h
        DEFM "|BB|@@"
        DEFB 00h,00h
        DEFM "<BBRJ<"
        DEFB 00h,00h
        DEFM "|BB|DB"
        DEFB 00h,00h,3Ch,40h,3Ch,02h,42h,3Ch
        DEFB 00h,00h,0FEh,10h,10h,10h,10h,10h
        DEFB 00h,00h
        DEFM "BBBBB<"
        DEFB 00h
