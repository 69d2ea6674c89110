# Turns gpasm's hex file into the system-code file that the translator copies
# in front of the child's program: configuration and ID records first, then
# the program records in address order, CR LF line ends, no end or
# extended-address record.  The last line then ends exactly where the
# system code ends, which is where the main program's reader sets the end of
# the system code when it meets the "#" line behind it.
{
    sub(/\r$/, "")
    if (substr($0, 1, 1) != ":" || substr($0, 8, 2) != "00") next
    addr = strtonum("0x" substr($0, 4, 4))
    if (addr >= 16384) high[++nh] = $0
    else low[++nl] = $0
}
END {
    for (i = 1; i <= nh; i++) printf "%s\r\n", high[i]
    for (i = 1; i <= nl; i++) printf "%s\r\n", low[i]
}
