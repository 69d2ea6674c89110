; Reset and interrupt vectors, code, raw words, the last program word and data EEPROM.
        processor 16f84
        __config 0x3FF1
        org     0
        goto    start
        org     4
        retfie
start   movlw   0x55
        movwf   0x0C
        dw      0x1234, 0x3FFE
        org     0x3FF
        dw      0x2ABC
        org     0x2100
        de      1, 2, 0xAB
        end
