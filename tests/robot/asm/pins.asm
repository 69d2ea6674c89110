; Pins under outside stimulus (see LockstepTest): RB0/INT on both edges, the RB7:RB4 change
; interrupt against the last read, weak pull-ups, RA4 as T0CKI and as an open-drain output,
; and SLEEP ended by an interrupt.
        processor 16f84a
        include <p16f84a.inc>
        errorlevel -302
        __config _XT_OSC & _WDT_OFF & _PWRTE_OFF & _CP_OFF

        cblock 0x0C
        WSave, SSave, Ints, Changes, Seen, I
        endc

        org     0
        goto    start
        org     4
        movwf   WSave
        swapf   STATUS,W
        movwf   SSave
        btfss   INTCON,INTF
        goto    notint
        incf    Ints,F
        bcf     INTCON,INTF
        bsf     STATUS,RP0              ; the other edge next time
        movlw   0x40
        xorwf   OPTION_REG,F
        bcf     STATUS,RP0
notint  btfss   INTCON,RBIF
        goto    out
        incf    Changes,F
        movf    PORTB,W                 ; ends the mismatch
        xorwf   Seen,F
        bcf     INTCON,RBIF
out     swapf   SSave,W
        movwf   STATUS
        swapf   WSave,F
        swapf   WSave,W
        retfie

start   bsf     STATUS,RP0
        movlw   0xF1                    ; RB1-RB3 outputs, RB0 and RB4-RB7 inputs
        movwf   TRISB
        movlw   0x7F                    ; pull-ups on, INT on the rising edge, T0CKI rising, 1:1
        movwf   OPTION_REG
        bcf     TRISA,1                 ; RA1 output
        bcf     STATUS,RP0
        movf    PORTB,W                 ; undriven inputs read 1 with pull-ups
        movwf   0x20
        movlw   0x0A
        movwf   PORTB
        movlw   0x02
        movwf   PORTA
        clrf    TMR0
        movlw   0x98                    ; GIE, INTE, RBIE
        movwf   INTCON
        clrf    I
wait    incf    I,F                     ; 256 x 3 cycles
        btfss   STATUS,Z
        goto    wait
        movf    TMR0,W                  ; RA4 edges counted so far
        movwf   0x21
        movf    PORTA,W
        movwf   0x22
        bsf     STATUS,RP0
        movlw   0x0D                    ; RA4 an output driving low, RA1 still one
        movwf   TRISA                   ; (gpsim keeps a released pin's last level, where
        bcf     STATUS,RP0              ; the board pulls it down: no pin is left floating)
        movlw   0x02
        movwf   PORTA
        movf    PORTA,W
        movwf   0x23
        movf    PORTB,W
        movwf   0x24
        bsf     PORTA,4                 ; open drain: released, the pin reads what is outside
        movf    PORTA,W
        movwf   0x25
        sleep                           ; until the next RB0 edge
        nop
        movf    Ints,W
        movwf   0x26
        sleep                           ; and the one after
        nop
        movf    Changes,W
        movwf   0x27
done    goto    done
        end
