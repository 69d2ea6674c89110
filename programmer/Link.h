// The writer board on the printer port: link state, the logical output byte, the sense bit and
// the port search; and the chip's serial programming frames.
//
// Shared by the desktop program and the console writer. Each program owns one WriterLink for
// its whole run.
#pragma once

#include <cstdint>

#include "platform/PortIo.h"

namespace zorvik {

constexpr std::uint16_t kNoPort = 0xFFFF;

// Bits of the logical output byte. What reaches the port is the logical byte XOR PolarityMask.
enum : std::uint8_t {
    kLineData = 0x01,     // set: data line (RB7) low
    kLineClock = 0x02,    // set: clock line (RB6) low
    kLineRelease = 0x04,  // set: the writer leaves the data line to the chip
    kLineVpp = 0x08,      // set: programming voltage on MCLR
    kLineReset = 0x10,    // set: MCLR held low
};

struct WriterLink {
    explicit WriterLink(PortIo& io) : io(io) {}

    PortIo& io;
    std::uint16_t PortBase = kNoPort;
    std::int32_t MachineKind = 0;  // 0 = PC/AT, 1 = PC-98
    std::uint8_t PolarityMask = 0;

    // The output write: (logical XOR PolarityMask) to PortBase; dropped while no writer is known.
    void Write(std::uint8_t logical);
    // The masked sense bit: 0 means the data line is high.
    std::uint8_t ReadSense();
    // Raw read of the output register (the `done` tick); 0 while no writer is known.
    std::uint8_t ReadOutput();
    void WaitMs(unsigned ms);

    bool ProbeWriter();
    // The desktop program's search: every call searches from the first candidate.
    void SetPort();
};

void SendCommand(WriterLink& link, int code);
void SendData(WriterLink& link, int word);
int ReadData(WriterLink& link);

}  // namespace zorvik
