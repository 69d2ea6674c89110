; Arithmetic and logic over a grid of operands: every result and every STATUS after it is
; folded into a running sum, so that one wrong flag anywhere shows in the register file.
        processor 16f84a
        errorlevel -302, -224
        include <p16f84a.inc>
        __config _XT_OSC & _WDT_OFF & _PWRTE_OFF & _CP_OFF

        cblock 0x0C
        A, B, T, SumL, SumH, Flags, Count
        endc

fold    macro                           ; SumH:SumL += W, then += STATUS
        movwf   T
        swapf   STATUS,W                ; swapf keeps the flags
        movwf   Flags
        movf    T,W
        addwf   SumL,F
        btfsc   STATUS,C
        incf    SumH,F
        swapf   Flags,W
        addwf   SumL,F
        btfsc   STATUS,C
        incf    SumH,F
        endm

        org     0
        clrf    SumL
        clrf    SumH
        movlw   0x03
        movwf   A
outer   movlw   0x05
        movwf   B
inner   movf    B,W
        addwf   A,W
        fold
        movf    B,W
        subwf   A,W
        fold
        movf    A,W
        sublw   0x7F
        fold
        movf    A,W
        addlw   0x88
        fold
        movf    B,W
        andwf   A,W
        fold
        movf    B,W
        iorwf   A,W
        fold
        movf    B,W
        xorwf   A,W
        fold
        movf    A,W
        andlw   0x5A
        fold
        movf    A,W
        iorlw   0x0F
        fold
        movf    A,W
        xorlw   0xF0
        fold
        comf    A,W
        fold
        incf    A,W
        fold
        decf    A,W
        fold
        swapf   A,W
        fold
        rrf     A,W
        fold
        rlf     B,W
        fold
        bsf     STATUS,C
        rrf     B,W
        fold
        movf    A,F
        movf    STATUS,W
        fold
        decfsz  A,W
        goto    $+2
        incf    SumH,F
        incfsz  B,W
        goto    $+2
        incf    SumH,F
        movlw   0x3B
        addwf   B,F
        movf    B,W
        sublw   0x3B
        btfss   STATUS,C
        goto    inner
        movlw   0x29
        addwf   A,F
        btfss   STATUS,C
        goto    outer

done    goto    done
        end
