; System code of the robot: a small interpreter that runs the step table the
; translator appends behind it.  PIC16F84A, 4 MHz crystal (1 us per cycle).
;
; Pins (docs/robot.md draws the board):
;   RB0 left motor forward    RB1 left motor backward
;   RB2 right motor forward   RB3 right motor backward
;   RB4..RB7 connector pins 2..5 (outputs of "つけ"/"けせ"/"ふれ", or inputs)
;   RA0 left light receiver   RA1 right light receiver (high = light)
;   RA2 light-emitting diodes (high = on)
;   RA3 remote-control receiver (low while a 40 kHz burst arrives)
;   RA4 unused
;
; Time base: TMR0 runs from the instruction clock without prescaler and
; interrupts every 256 us.  Everything that must keep time (motor PWM, the
; light sensors, remote decoding, the two clocks and blinking) lives in the
; interrupt, so a long condition list never slows the robot's clocks.
;
; Step table, one byte per word (RETLW k), starting at TableBase:
;   header:  TRISB value, start step address high, low
;   step:    actions..., 00, conditions..., 00          (the end step: actions..., 08)
;   actions: 01 l r (motor: bit 7 backward, bits 0-4 duty of 16)
;            02 (clear total time)   03 (forget remote key)   04 need (sensitivity)
;            05 mask (outputs on)    06 mask (outputs off)    07 mask period (blink)
;            08 (stop motors and end the program)
;   conditions: op [args] target-high target-low, op bit 7 = negate
;            01 front  02 right only  03 left only  04 n step time >= n
;            05 n total time >= n  06 k last remote key = k  07 mask value input pattern
;   Addresses are program-memory word addresses; a step's address is that of
;   its first action byte (or of its 00 when it has no actions).
;
; Where the program is, for anyone watching the registers:
;   PtrH:PtrL    the word address of the next table byte to fetch; while a
;                step's actions run it walks them, starting at the step's address
;   CondH:CondL  the word address of the current step's first condition byte
;                (the byte behind its actions' 00), set once the step's
;                actions are done; until then, and for the whole end step, it
;                still holds the previous step's (0 before the first step's)
;
; Start-up: the first step is entered only after the receivers have looked 8
; times, so a sensor condition never sees an empty history.

        processor 16f84a
        include <p16f84a.inc>
        __config _XT_OSC & _WDT_OFF & _PWRTE_ON & _CP_OFF
        errorlevel -302

TenthLow        equ     d'135'          ; 135 + 256 ticks of 256 us = 100.1 ms
TenthHigh       equ     d'2'

        cblock  0x0C
        WSave, SSave, IsrTmp
        Pwm, LDuty, LBits, RDuty, RBits, OutShadow
        SensPhase, OffSample, LHist, RHist, LCount, RCount, Need
        RcLen, RcBits, RcCode, RcOn, RcKey
        StLow, StHigh, StepTime
        TtLow, TtHigh, Tenths, TotalTime
        BlPer0, BlPer1, BlPer2, BlPer3, BlCnt0, BlCnt1, BlCnt2, BlCnt3
        PtrH, PtrL, CondH, CondL, Op, Arg1, Arg2, Tmp, Res
        Seen, InSnap, KeySnap, StSnap, TtSnap   ; a round's snapshot; Seen: bit 0 left, bit 1 right
        T0, T1, T2, T3
        endc

        org     0
        goto    Start
        nop
        nop
        nop

; ---------------------------------------------------------------- interrupt
        org     4
Isr:
        movwf   WSave
        swapf   STATUS,W
        clrf    STATUS
        movwf   SSave
        bcf     INTCON,T0IF

        ; Motor PWM: 16 slots of 256 us.  The forward and backward pin of one
        ; motor are never both set, so the bridge cannot short.
        incf    Pwm,W
        andlw   0x0F
        movwf   Pwm
        movf    OutShadow,W
        andlw   0xF0
        movwf   IsrTmp
        movf    LDuty,W
        subwf   Pwm,W
        movf    LBits,W
        btfss   STATUS,C
        iorwf   IsrTmp,F
        movf    RDuty,W
        subwf   Pwm,W
        movf    RBits,W
        btfss   STATUS,C
        iorwf   IsrTmp,F
        movf    IsrTmp,W
        movwf   PORTB

        ; Light sensors: the diodes are lit every other tick.  A receiver sees
        ; something only if it reads light while lit and dark while unlit, so
        ; steady room light or sunshine does not count.
        movlw   1
        xorwf   SensPhase,F
        btfss   SensPhase,0
        goto    SensLit
        movf    PORTA,W
        movwf   OffSample
        bsf     PORTA,2
        goto    SensDone
SensLit:
        movf    PORTA,W
        bcf     PORTA,2
        movwf   IsrTmp
        comf    OffSample,W
        andwf   IsrTmp,F                ; bit 0 left seen, bit 1 right seen
        btfsc   LHist,7
        decf    LCount,F
        bcf     STATUS,C
        btfsc   IsrTmp,0
        bsf     STATUS,C
        rlf     LHist,F
        btfsc   LHist,0
        incf    LCount,F
        btfsc   RHist,7
        decf    RCount,F
        bcf     STATUS,C
        btfsc   IsrTmp,1
        bsf     STATUS,C
        rlf     RHist,F
        btfsc   RHist,0
        incf    RCount,F
SensDone:

        ; Remote control, Sony 12-bit code: start mark 2.4 ms, then seven
        ; command bits, least significant first, marks of 1.2 ms (one) or
        ; 0.6 ms (zero).  Marks are measured in ticks: 9-10 start, 4-5 one,
        ; 2-3 zero.  The five address bits that follow are ignored.
        btfsc   PORTA,3
        goto    RcHigh
        incfsz  RcLen,W
        movwf   RcLen
        goto    RcDone
RcHigh:
        movf    RcLen,W
        btfsc   STATUS,Z
        goto    RcDone
        clrf    RcLen
        addlw   0xF9                    ; W := length - 7, carry = 7 or more
        btfsc   STATUS,C
        goto    RcStart
        btfss   RcOn,0
        goto    RcDone
        addlw   d'3'                    ; carry = mark of 4 ticks or more
        rrf     RcCode,F
        decfsz  RcBits,F
        goto    RcDone
        clrf    RcOn
        rrf     RcCode,W
        andlw   0x7F
        movwf   IsrTmp                  ; command 0-8 = key 1-9, 9 = key 0
        sublw   d'9'
        btfss   STATUS,C
        goto    RcDone
        btfsc   STATUS,Z
        goto    RcZero
        incf    IsrTmp,W
        movwf   RcKey
        goto    RcDone
RcZero:
        clrf    RcKey
        goto    RcDone
RcStart:
        bsf     RcOn,0
        movlw   d'7'
        movwf   RcBits
        clrf    RcCode
RcDone:

        ; Step time in tenths of a second, counted from the step's entry.
        decfsz  StLow,F
        goto    StDone
        decfsz  StHigh,F
        goto    StDone
        movlw   TenthLow
        movwf   StLow
        movlw   TenthHigh
        movwf   StHigh
        incfsz  StepTime,W
        movwf   StepTime
StDone:

        ; Total time in seconds, and blinking, on the free-running tenth.
        decfsz  TtLow,F
        goto    IsrEnd
        decfsz  TtHigh,F
        goto    IsrEnd
        movlw   TenthLow
        movwf   TtLow
        movlw   TenthHigh
        movwf   TtHigh
        incf    Tenths,F
        movlw   d'10'
        subwf   Tenths,W
        btfss   STATUS,C
        goto    Blink
        clrf    Tenths
        incfsz  TotalTime,W
        movwf   TotalTime
Blink:
BLINKONE macro per, cnt, bitmask
        local   skip
        movf    per,F
        btfsc   STATUS,Z
        goto    skip
        decfsz  cnt,F
        goto    skip
        movf    per,W
        movwf   cnt
        movlw   bitmask
        xorwf   OutShadow,F
skip:
        endm
        BLINKONE BlPer0, BlCnt0, 0x10
        BLINKONE BlPer1, BlCnt1, 0x20
        BLINKONE BlPer2, BlCnt2, 0x40
        BLINKONE BlPer3, BlCnt3, 0x80
IsrEnd:
        swapf   SSave,W
        movwf   STATUS
        swapf   WSave,F
        swapf   WSave,W
        retfie

; ------------------------------------------------------- dispatch tables
; Both tables sit in the first 256 words so that one PCLATH value serves.
ActDispatch:
        movlw   high ActTable
        movwf   PCLATH
        movf    Op,W
        andlw   0x0F
        addwf   PCL,F
ActTable:
        goto    CondBegin               ; 00 end of the actions
        goto    AMotor                  ; 01
        goto    ATotalClear             ; 02
        goto    ARemoteClear            ; 03
        goto    ASens                   ; 04
        goto    AOn                     ; 05
        goto    AOff                    ; 06
        goto    ABlink                  ; 07
        goto    AHalt                   ; 08
        goto    AHalt
        goto    AHalt
        goto    AHalt
        goto    AHalt
        goto    AHalt
        goto    AHalt
        goto    AHalt
ActTableEnd:

CondDispatch:
        movlw   high CondTable
        movwf   PCLATH
        movf    Op,W
        andlw   0x07
        addwf   PCL,F
CondTable:
        goto    CondRestart             ; 00 never reached
        goto    CFront                  ; 01
        goto    CRight                  ; 02
        goto    CLeft                   ; 03
        goto    CTime                   ; 04
        goto    CTotal                  ; 05
        goto    CRemote                 ; 06
        goto    CInput                  ; 07
CondTableEnd:

        if high ActTable != high ActTableEnd || high CondTable != high CondTableEnd
        error "a dispatch table crosses a 256-word page"
        endif

; Fetch: W := table byte at PtrH:PtrL, then advance the pointer.  The jump
; lands on a RETLW, which returns straight to Fetch's caller.
Fetch:
        movf    PtrH,W
        movwf   PCLATH
        movf    PtrL,W
        incf    PtrL,F
        btfsc   STATUS,Z
        incf    PtrH,F
        movwf   PCL

; Clear GIE reliably: an interrupt accepted during the bcf sets it again.
IntOff:
        bcf     INTCON,GIE
        btfsc   INTCON,GIE
        goto    IntOff
        return

; ------------------------------------------------------------ start-up
Start:
        clrf    STATUS
        clrf    PORTA
        clrf    PORTB
        movlw   0x0C
        movwf   FSR
ClearRam:
        clrf    INDF
        incf    FSR,F
        movlw   0x50
        subwf   FSR,W
        btfss   STATUS,Z
        goto    ClearRam

        movlw   d'5'                    ; sensitivity 4 until "かんど" says otherwise
        movwf   Need
        movlw   0xFF
        movwf   RcKey
        movlw   TenthLow
        movwf   TtLow
        movlw   TenthHigh
        movwf   TtHigh

        movlw   high TableBase
        movwf   PtrH
        movlw   low TableBase
        movwf   PtrL
        call    Fetch
        bsf     STATUS,RP0
        movwf   TRISB
        movlw   b'00011011'             ; RA2 drives the diodes
        movwf   TRISA
        movlw   b'10001000'             ; no pull-ups, TMR0 on the cycle clock, 1:1
        movwf   OPTION_REG
        bcf     STATUS,RP0
        call    Fetch
        movwf   Tmp
        call    Fetch
        movwf   PtrL
        movf    Tmp,W
        movwf   PtrH
        movlw   b'10100000'             ; GIE and T0IE
        movwf   INTCON

        ; Wait 16 ticks, until the receivers have looked 8 times: before that
        ; the history says "nothing seen", and a negated sensor condition of
        ; the first step would hold with a hand in front.  Pwm counts the
        ; ticks from 0 and is back at 0 after the 16th.
Settle:
        btfss   Pwm,3
        goto    Settle
        btfsc   Pwm,3
        goto    $-1

; ------------------------------------------------------------ the steps
EnterStep:
        call    IntOff
        movlw   TenthLow
        movwf   StLow
        movlw   TenthHigh
        movwf   StHigh
        clrf    StepTime
        bsf     INTCON,GIE
ActLoop:
        call    Fetch
        movwf   Op
        goto    ActDispatch

AMotor:
        call    Fetch
        movwf   Arg1
        call    Fetch
        movwf   Arg2
        movf    Arg1,W
        andlw   0x1F
        movwf   T0
        movlw   0x01
        btfsc   Arg1,7
        movlw   0x02
        movwf   T1
        movf    Arg2,W
        andlw   0x1F
        movwf   T2
        movlw   0x04
        btfsc   Arg2,7
        movlw   0x08
        movwf   T3
        call    IntOff
        movf    T0,W
        movwf   LDuty
        movf    T1,W
        movwf   LBits
        movf    T2,W
        movwf   RDuty
        movf    T3,W
        movwf   RBits
        bsf     INTCON,GIE
        goto    ActLoop

ATotalClear:
        call    IntOff
        movlw   TenthLow
        movwf   TtLow
        movlw   TenthHigh
        movwf   TtHigh
        clrf    Tenths
        clrf    TotalTime
        bsf     INTCON,GIE
        goto    ActLoop

ARemoteClear:
        movlw   0xFF
        movwf   RcKey
        goto    ActLoop

ASens:
        call    Fetch
        movwf   Need
        goto    ActLoop

AOn:
        call    Fetch
        movwf   Arg1
        call    StopBlink
        movf    Arg1,W
        iorwf   OutShadow,F
        goto    ActLoop

AOff:
        call    Fetch
        movwf   Arg1
        call    StopBlink
        comf    Arg1,W
        andwf   OutShadow,F
        goto    ActLoop

StopBlink:
        btfsc   Arg1,4
        clrf    BlPer0
        btfsc   Arg1,5
        clrf    BlPer1
        btfsc   Arg1,6
        clrf    BlPer2
        btfsc   Arg1,7
        clrf    BlPer3
        return

SETBLINK macro bit, per, cnt
        btfss   Arg1,bit
        goto    $+4
        movf    Arg2,W
        movwf   cnt
        movwf   per
        endm
ABlink:
        call    Fetch
        movwf   Arg1
        call    Fetch
        movwf   Arg2
        call    IntOff
        SETBLINK 4, BlPer0, BlCnt0
        SETBLINK 5, BlPer1, BlCnt1
        SETBLINK 6, BlPer2, BlCnt2
        SETBLINK 7, BlPer3, BlCnt3
        movf    Arg1,W
        iorwf   OutShadow,F
        bsf     INTCON,GIE
        goto    ActLoop

; The end step: motors stop, outputs and blinking stay as they are.
AHalt:
        call    IntOff
        clrf    LDuty
        clrf    RDuty
        clrf    LBits
        clrf    RBits
        bsf     INTCON,GIE
Halted:
        goto    Halted

; Conditions are tested in order, round and round; the first that holds
; enters its target step.  Each round first takes one snapshot of everything
; the interrupt changes (sightings, remote key, clocks) and the connector
; inputs, and every condition of the round is tested against it: a receiver
; that changes between two tests cannot let a later line win over an earlier
; one that held.  The interrupt is held off while the snapshot is taken, so
; the two receivers' counts come from one and the same tick.
CondBegin:
        movf    PtrH,W
        movwf   CondH
        movf    PtrL,W
        movwf   CondL
CondRestart:
        movf    CondH,W
        movwf   PtrH
        movf    CondL,W
        movwf   PtrL
        call    IntOff
        clrf    Seen
        movf    Need,W
        subwf   LCount,W
        btfsc   STATUS,C
        bsf     Seen,0
        movf    Need,W
        subwf   RCount,W
        btfsc   STATUS,C
        bsf     Seen,1
        movf    PORTB,W
        movwf   InSnap
        movf    RcKey,W
        movwf   KeySnap
        movf    StepTime,W
        movwf   StSnap
        movf    TotalTime,W
        movwf   TtSnap
        bsf     INTCON,GIE
CondNext:
        call    Fetch
        movwf   Op
        andlw   0x7F
        btfsc   STATUS,Z
        goto    CondRestart
        clrf    Res
        goto    CondDispatch

CFront:
        movf    Seen,W
        xorlw   3
        goto    ResFromZ
CRight:
        movf    Seen,W
        xorlw   2
        goto    ResFromZ
CLeft:
        movf    Seen,W
        xorlw   1
        goto    ResFromZ

CTime:
        call    Fetch
        subwf   StSnap,W
        goto    ResFromC
CTotal:
        call    Fetch
        subwf   TtSnap,W
        goto    ResFromC
CRemote:
        call    Fetch
        xorwf   KeySnap,W
        goto    ResFromZ
CInput:
        call    Fetch
        movwf   Arg1
        call    Fetch
        movwf   Arg2
        movf    InSnap,W
        andwf   Arg1,W
        xorwf   Arg2,W
        goto    ResFromZ

ResFromC:
        btfsc   STATUS,C
        bsf     Res,0
        goto    CondDone
ResFromZ:
        btfsc   STATUS,Z
        bsf     Res,0
CondDone:
        movlw   1
        btfsc   Op,7
        xorwf   Res,F
        call    Fetch
        movwf   Tmp
        call    Fetch
        btfss   Res,0
        goto    CondNext
        movwf   PtrL
        movf    Tmp,W
        movwf   PtrH
        goto    EnterStep

; The translator's table begins here, right behind the last system word.
TableBase:
        end
