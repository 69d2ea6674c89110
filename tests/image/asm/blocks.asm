; Code in separate blocks with erased gaps between them, and a filled table.
        processor 16f84
        __config 0x3FFB
        org     0
        clrw
        goto    main
        org     0x100
main    call    table
        bsf     0x03, 5
        sleep
        goto    main
        org     0x200
table   addwf   0x02, f
        fill    (retlw 0x5A), 0x40
        org     0x2FF
        dw      0x0000
        end
