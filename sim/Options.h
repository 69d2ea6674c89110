// The simulated writer's settings: the `sim,...` options of ZORVIK_WRITER, or set from C++.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/Part.h"

namespace zorvik::sim {

// What the host reads on the sense input regardless of the data line (a broken board).
enum class SenseFault { None, High, Low };

struct Options {
    const PartInfo* part = &DefaultPart();  // nullptr: a board with no chip in its socket
    bool board = true;                      // false: nothing at all on any port
    std::uint16_t port = 0x378;             // the board's output register (0x40: a PC-98 board)
    bool inverting = true;                  // clock and data drivers invert (PolarityMask 0)
    std::uint8_t model = 0xFC;              // the BIOS model byte
    bool virtualClock = false;
    bool followRealTime = true;  // device time also moves with wall time; tests switch it off
    std::string stateFile;
    bool stats = false;
    std::string traceFile;

    // Fault switches.
    struct StubbornLocation {
        std::uint32_t address;  // chip address: program word, 0x2000..0x2007, 0x2100 + data
        unsigned attempts;      // the cycle that finally programs it right; 0 = never
    };
    std::vector<StubbornLocation> stubborn;
    SenseFault sense = SenseFault::None;
    long long vanishAfterWrites = -1;  // the board is gone after this many writes to it
    bool protect = false;              // start with code protection on
};

// Parses the comma-separated options that follow "sim" (without the leading "sim" and comma).
// On an unknown option or value returns false with a one-line message in `error`.
bool ParseOptions(std::string_view list, Options& options, std::string& error);

}  // namespace zorvik::sim
