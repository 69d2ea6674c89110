; Banks, mirrors, FSR/INDF, PCLATH and computed jumps, the stack. (gpsim halts on what the
; data sheet defines beyond this: unimplemented locations, pages beyond 1K, a ninth call.)
        processor 16f84a
        errorlevel -302, -224
        include <p16f84a.inc>
        __config _XT_OSC & _WDT_OFF & _PWRTE_OFF & _CP_OFF

        cblock 0x0C
        I, Sum, Depth, T
        endc

        org     0
        goto    start
        org     4
        retfie

; Computed jump into a table that straddles a 256-word boundary: PCLATH supplies the high
; bits, with the carry of the low byte.
        org     0xF4
table   movwf   T
        movlw   high entries
        movwf   PCLATH
        movlw   low entries
        addwf   T,W
        btfsc   STATUS,C
        incf    PCLATH,F
        movwf   PCL
entries retlw   0x11
        retlw   0x22
        retlw   0x33
        retlw   0x44
        retlw   0x55
        retlw   0x66

nest    incf    Depth,F                 ; all eight levels of the stack (gpsim hangs on a ninth)
        movlw   8
        subwf   Depth,W
        btfss   STATUS,Z
        call    nest
        incf    Sum,F
        return

start   movlw   0x0C                    ; write every GPR through FSR, both bank views
        movwf   FSR
        clrf    I
fillgpr movf    FSR,W
        movwf   INDF
        incf    FSR,F
        movlw   0x50
        subwf   FSR,W
        btfss   STATUS,Z
        goto    fillgpr
        movlw   0x8C
        movwf   FSR
fillhi  movf    FSR,W
        xorlw   0xA5
        movwf   INDF
        incf    FSR,F
        movlw   0xB0
        subwf   FSR,W
        btfss   STATUS,Z
        goto    fillhi
        clrf    Sum                     ; read 0x08-0x4F and 0x88-0xCF through INDF
        movlw   0x08                    ; (gpsim stops at unimplemented locations)
        movwf   FSR
sum     movf    INDF,W
        xorwf   Sum,F
        rlf     Sum,F
        incf    FSR,F
        movf    FSR,W
        xorlw   0x50
        movlw   0x88
        btfsc   STATUS,Z
        movwf   FSR
        movf    FSR,W
        xorlw   0xD0
        btfss   STATUS,Z
        goto    sum
        movf    Sum,W
        movwf   0x30
        movlw   0xA0                    ; a mirror of 0x0C-0x4F
        movwf   FSR
        movlw   0x66
        movwf   INDF                    ; 0xA0 is 0x20
        clrf    FSR
        movwf   INDF                    ; INDF onto itself: nothing
        bsf     STATUS,RP0              ; the bank bit: TRIS, OPTION, mirrored SFRs
        movlw   0xC3
        movwf   TRISB
        movlw   0x0A
        movwf   TRISA
        movlw   0xD7
        movwf   OPTION_REG
        movlw   0x40
        movwf   FSR                     ; FSR reads the same from both banks
        movlw   0x07
        movwf   PCLATH
        bcf     STATUS,RP0
        movf    FSR,W
        movwf   0x31
        movf    PCLATH,W
        movwf   0x32
        clrf    PCLATH
        movlw   0x3F
        tris    PORTA
        movlw   0x0F
        tris    PORTB
        movlw   0x88
        option
        clrf    I                       ; the table across the page boundary
tloop   movf    I,W
        call    table
        addwf   Sum,F
        clrf    PCLATH
        incf    I,F
        movlw   6
        subwf   I,W
        btfss   STATUS,Z
        goto    tloop
        call    sub                     ; (gpsim halts on PCLATH<4:3> pages a 1K part wraps)
        goto    after
sub     incf    Sum,F
        return
after   movlw   high $
        movwf   PCLATH
        movlw   LOW($+4)
        movwf   PCL                     ; a write to PCL is a jump of two cycles
        incf    Sum,F
        incf    Sum,F
        incf    Sum,F
        clrf    Depth
        call    nest
        incf    Sum,F
done    goto    done
        end
