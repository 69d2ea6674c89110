; ID locations and the configuration word.
        processor 16f84
        __config 0x3FF2
        __idlocs 0x1234
        org     0
        clrf    0x06
loop    incf    0x06, f
        goto    loop
        end
