; SLEEP and the watchdog: a wake-up by the watchdog (TO and PD), CLRWDT, the watchdog with and
; without the prescaler, and the reset it makes when nobody clears it.
        processor 16f84a
        include <p16f84a.inc>
        errorlevel -302
        __config _XT_OSC & _WDT_ON & _PWRTE_OFF & _CP_OFF

        cblock 0x0C
        Boots, I, J
        endc

        org     0
        incf    Boots,F                 ; RAM survives the watchdog's reset
        movf    STATUS,W
        addlw   0                       ; (keeps TO/PD, sets Z from W)
        movwf   0x20
        btfsc   Boots,1
        goto    second
        movlw   0xA8                    ; prescaler to TMR0 (1:2), timer stopped: 18 ms watchdog
        option
        sleep
        movf    STATUS,W                ; woken by the watchdog: TO = 0, PD = 0
        movwf   0x21
        clrwdt
        movf    STATUS,W
        movwf   0x22
        movlw   0xAA                    ; prescaler to the watchdog at 1:4
        option
        sleep
        movf    STATUS,W
        movwf   0x23
        clrf    I                       ; now let it run out: a reset after 18 ms
spin    incf    I,F
        goto    spin

second  movf    I,W
        movwf   0x24
done    goto    done
        end
