// The simulated writer's settings, set from C++ or from the `sim,...` options of ZORVIK_WRITER
// (platform/SimPortIo parses those).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ports/PrinterPorts.h"
#include "sim/Part.h"

namespace zorvik::sim {

// What the host reads on the sense input regardless of the data line (a broken board).
enum class SenseFault { None, High, Low };

struct Options {
    const PartInfo* part = &DefaultPart();  // nullptr: a board with no chip in its socket
    bool board = true;                      // false: nothing at all on any port
    std::uint16_t port = kPortLpt1;         // the board's output register (kPortPc98: a PC-98 board)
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

}  // namespace zorvik::sim
