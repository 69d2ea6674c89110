; TMR0 on the instruction clock at every prescaler setting, the hold after a write, the
; prescaler cleared by a write, reassigning the prescaler, and T0IF. No interrupts.
        processor 16f84a
        include <p16f84a.inc>
        errorlevel -302
        __config _XT_OSC & _WDT_OFF & _PWRTE_OFF & _CP_OFF

        cblock 0x0C
        Ps, Save, I
        endc

        org     0
        clrf    Ps
        movlw   0x20                    ; results from 0x20 on
        movwf   FSR
next    movf    Ps,W                    ; PSA = 0, PS2:0 = Ps: 1:2 ... 1:256
        bsf     STATUS,RP0
        movwf   OPTION_REG
        bcf     STATUS,RP0
        movlw   0xF0
        movwf   TMR0
        movf    TMR0,W                  ; held
        movwf   INDF
        incf    FSR,F
        nop
        movf    TMR0,W
        movwf   INDF
        incf    FSR,F
        movlw   40                      ; wait, then look at TMR0 and T0IF
        movwf   I
wait    decfsz  I,F
        goto    wait
        movf    TMR0,W
        movwf   INDF
        incf    FSR,F
        movf    INTCON,W
        movwf   INDF
        incf    FSR,F
        bcf     INTCON,T0IF
        incf    Ps,F
        btfss   Ps,3
        goto    next

        movlw   0x08                    ; 1:1 (prescaler to the watchdog)
        option
        clrf    TMR0
        movlw   0x00                    ; to TMR0 at 1:2 while it runs
        option
        movf    TMR0,W
        movwf   0x40
        movlw   0x07                    ; 1:256, then a write clears the prescaler
        option
        movlw   0x80
        movwf   TMR0
        movlw   200
        movwf   I
wait2   decfsz  I,F
        goto    wait2
        movf    TMR0,W
        movwf   0x41
        movlw   0x28                    ; T0CS: TMR0 stops without edges on RA4
        option
        movf    TMR0,W
        movwf   0x42
        nop
        nop
        movf    TMR0,W
        movwf   0x43
        incf    TMR0,F                  ; read-modify-write of a running timer
        movlw   0x08
        option
        incf    TMR0,F
        movf    TMR0,W
        movwf   0x44
        movlw   0xFE
        movwf   TMR0
        btfss   INTCON,T0IF
        goto    $-1
        movf    TMR0,W
        movwf   0x45
done    goto    done
        end
