; TMR0 interrupts landing on one- and two-cycle instructions, context saving, RETFIE with a flag
; still up, GIE set while a flag waits, and a flag raised by the program itself.
        processor 16f84a
        include <p16f84a.inc>
        errorlevel -302
        __config _XT_OSC & _WDT_OFF & _PWRTE_OFF & _CP_OFF

        cblock 0x0C
        WSave, SSave, Count, Stamp, Phase, I, J, Work
        endc

        org     0
        goto    start
        org     4
        movwf   WSave
        swapf   STATUS,W
        bcf     STATUS,RP0              ; (gpsim's CLRF STATUS clears C and DC, see docs)
        movwf   SSave
        movf    TMR0,W                  ; when did we get here
        addwf   Stamp,F
        incf    Count,F
        btfsc   Count,5
        goto    leave                   ; after 32: leave T0IF up, come straight back
        bcf     INTCON,T0IF
        bcf     INTCON,INTF
leave   swapf   SSave,W
        movwf   STATUS
        swapf   WSave,F
        swapf   WSave,W
        retfie

start   movlw   0x88                    ; TMR0 at 1:1
        option
        clrf    Count
        clrf    Stamp
        movlw   0xA0                    ; GIE, T0IE
        movwf   INTCON
        movlw   0x03
        movwf   Phase
loop    movf    Phase,W                 ; a mix of one- and two-cycle instructions whose
        addwf   Work,F                  ; phase drifts against the 256-cycle interrupt
        decfsz  I,F
        goto    loop
        incf    Phase,F
        call    sub
        btfss   Count,6                 ; (32-63 come back to back and starve us)
        goto    loop
        movlw   0x48
        movwf   J
        bcf     INTCON,GIE
        bsf     INTCON,T0IF             ; a flag the program raises
        nop
        bsf     INTCON,GIE              ; the interrupt follows at once
        nop
        bcf     INTCON,GIE
        clrf    Count
        bsf     INTCON,INTE             ; INTF raised by software
        bsf     INTCON,INTF
        bsf     INTCON,GIE
        decfsz  J,F
        goto    $-1
        bcf     INTCON,GIE
done    goto    done

sub     nop
        retlw   0
        end
