; Reading the data EEPROM. (gpsim finishes a write in a few cycles, the chip in about 4 ms:
; writes are checked against the data sheet in Pic16F84ATest.)
        processor 16f84a
        include <p16f84a.inc>
        errorlevel -302
        __config _XT_OSC & _WDT_OFF & _PWRTE_OFF & _CP_OFF

        cblock 0x0C
        I
        endc

        org     0
        clrf    I
read    movf    I,W                     ; copy cells 0-7 to 0x20-0x27
        movwf   EEADR
        bsf     STATUS,RP0
        bsf     EECON1,RD
        bcf     STATUS,RP0
        movf    I,W
        addlw   0x20
        movwf   FSR
        movf    EEDATA,W
        movwf   INDF
        incf    I,F
        btfss   I,3
        goto    read

        clrf    I                       ; read 0-7 again, to 0x30-0x37
read2   movf    I,W
        movwf   EEADR
        bsf     STATUS,RP0
        bsf     EECON1,RD
        bcf     STATUS,RP0
        movf    I,W
        addlw   0x30
        movwf   FSR
        movf    EEDATA,W
        movwf   INDF
        incf    I,F
        btfss   I,3
        goto    read2
done    goto    done

        org     0x2100
        de      0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87
        end
