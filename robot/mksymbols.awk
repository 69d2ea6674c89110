# Writes SystemSymbols.h from gpasm's listing and hex file of the system code, so that the robot
# simulator reads the step pointer where the assembled code keeps it, and knows the exact system
# words it was made for.
#   gawk -f mksymbols.awk zor200.lst zor200.hex > SystemSymbols.h
# A name missing from the listing is an error: a renamed label must fail the build, not the trace.
BEGIN {
    split("PtrH PtrL CondH CondL Isr ActDispatch Fetch Start EnterStep ActLoop CondRestart CondNext CondDone AHalt Halted TableBase Seen Need StepTime StLow StHigh TotalTime Tenths InSnap KeySnap StSnap TtSnap", NAMES, " ")
    for (i in NAMES) WANT[NAMES[i]] = 1
}
FNR == 1 { file++ }
file == 1 && NF == 2 && ($1 in WANT) && $2 ~ /^[0-9A-Fa-f]+$/ { VALUE[$1] = strtonum("0x" $2) }
file == 2 && /^:/ {
    n = strtonum("0x" substr($0, 2, 2)); addr = strtonum("0x" substr($0, 4, 4))
    type = substr($0, 8, 2)
    if (type == "04") { upper = strtonum("0x" substr($0, 10, 4)) * 65536; next }
    if (type != "00") next
    for (k = 0; k + 1 < n; k += 2) {
        b = upper + addr + k
        lo = strtonum("0x" substr($0, 10 + 2 * k, 2)); hi = strtonum("0x" substr($0, 12 + 2 * k, 2))
        if (b % 2 == 0 && b / 2 < 1024) WORD[b / 2] = hi * 256 + lo
    }
}
END {
    for (i = 1; i in NAMES; i++)
        if (!(NAMES[i] in VALUE)) { print "mksymbols: no symbol " NAMES[i] > "/dev/stderr"; exit 1 }
    print "// Generated from the system code's listing by robot/mksymbols.awk. Do not edit."
    print "#pragma once"
    print "#include <array>"
    print "#include <cstdint>"
    print "namespace zorvik::robot::sys {"
    for (i = 1; i in NAMES; i++) printf "inline constexpr std::uint16_t k%s = 0x%04X;\n", NAMES[i], VALUE[NAMES[i]]
    end = VALUE["TableBase"]
    printf "// Words 0 to TableBase - 1 as assembled (erased words 0x3FFF).\n"
    printf "inline constexpr std::array<std::uint16_t, %d> kWords{\n", end
    for (a = 0; a < end; a++) printf "%s0x%04X,%s", (a % 8 == 0 ? "    " : ""), (a in WORD ? WORD[a] : 16383), (a % 8 == 7 ? "\n" : " ")
    print "};"
    print "}  // namespace zorvik::robot::sys"
}
