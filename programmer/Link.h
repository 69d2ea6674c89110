// The writer board on the printer port: link state, the logical output byte, the sense bit and
// the port search; and the chip's serial programming frames.
//
// Shared by the desktop program and the console writer. Each program owns one WriterLink for
// its whole run.
#pragma once

#include <cstdint>

#include "platform/PortIo.h"
#include "ports/PrinterPorts.h"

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

// The mode switches' logical bytes. Entering programming mode is kLogicalHold then at once
// kLogicalProgram (reset held with clock and data low, then Vpp with reset released).
enum : std::uint8_t {
    kLogicalRun = 0x03,      // Vpp off, reset released, clock and data low: the chip runs
    kLogicalHold = 0x13,     // reset held, clock and data low
    kLogicalProgram = 0x0B,  // Vpp on, reset released, clock and data low
};

struct WriterLink {
    explicit WriterLink(PortIo& io) : io(io) {}

    PortIo& io;
    std::uint16_t PortBase = kNoPort;
    std::int32_t MachineKind = 0;  // 0 = PC/AT, 1 = PC-98
    std::uint8_t PolarityMask = 0;

    // The output write: (logical XOR PolarityMask) to PortBase; dropped while no writer is known.
    void Write(std::uint8_t logical);
    // Raw write of the output register, no polarity applied; dropped while no writer is known.
    void WriteOutput(std::uint8_t raw);
    // Raw read of the output register; 0 while no writer is known (no port is read then).
    std::uint8_t ReadOutput();

    // The masked sense bit: 0 means the data line is high; 0x80 (PC/AT) or 0x04 (PC-98) means
    // it is low.
    //
    // While no writer is known no port is read and the result is the "line low" value of the
    // current MachineKind. A missing writer thus looks like a chip that answers nothing but
    // zeros: no word ever verifies, so no operation can report a success it did not have. The
    // desktop program's write stops at its protection test ("書き込めません") without programming
    // anything, its read back lists 0000 everywhere, and the console writer's "pw" reports both
    // its data-memory and program-memory errors.
    std::uint8_t ReadSense();

    // A whole frame of raw bytes (polarity already applied) on PortBase, with the masked sense
    // bit at each sample point in senseBits, as ReadSense gives it. While no writer is known
    // nothing reaches any port and every sample reads as a low line.
    void RunFrame(const PortFrame& frame, std::uint8_t* senseBits);

    // Alertable wait between chip steps (handles no window messages).
    void WaitMs(unsigned ms);

    // The backend has lost its device: whatever an operation read or wrote since is void.
    bool Lost() const { return io.Lost(); }

    // Tells the backend what the lines now hold and which byte lets the chip run (PortIo::RunState).
    void NoteOutput(std::uint8_t raw);

    // Handshake at the current PortBase: two tries, PolarityMask 0 then 3; leaves PolarityMask
    // at the polarity of the last try.
    bool ProbeWriter();
    // The desktop program's search: every call searches from the first candidate.
    void SetPort();

    // The idle tick while the chip runs: read the output register and write it back with the
    // clock and data bits (0 and 1) flipped, whatever PolarityMask is, so the lines change
    // together every tick on both kinds of board. This is the desktop program's `done` tick
    // (with PolarityMask 3 too: flipping keeps the tick visible on boards with plain drivers,
    // where the literal formula would write the byte back unchanged) and the console writer's
    // toggle while its prompt waits. Does nothing while no writer is known.
    void ToggleLines();
};

// Serial frames, least significant bit first, clocked as fast as the port accepts writes. Each
// call is one frame for the backend (PortIo::RunFrame).
// The chip's serial programming commands (Microchip's PIC16F8X / PIC16F87X programming
// specifications). Codes 1 and 7 are the two set-up commands of the chip erase that also removes
// code protection.
enum : int {
    kCmdLoadConfiguration = 0,
    kCmdEraseSetup1 = 1,
    kCmdLoadProgramData = 2,
    kCmdLoadDataMemory = 3,
    kCmdReadProgramData = 4,
    kCmdReadDataMemory = 5,
    kCmdIncrementAddress = 6,
    kCmdEraseSetup7 = 7,
    kCmdBeginProgramming = 8,
};

// With the data line driven low by the byte last written, which `rest` is: one frame of a sense
// read, the logical byte `high`, a sense read, and `rest` again. True when the sense input showed
// the line low and then high: the board echoes the line it drives.
bool SenseFollows(WriterLink& link, std::uint8_t high, std::uint8_t rest);

void SendCommand(WriterLink& link, int code);  // low 6 bits of code; 12 writes
void SendData(WriterLink& link, int word);     // low 14 bits in a 16-clock frame; 32 writes
int ReadData(WriterLink& link);                // 34 writes and 16 sense reads; 0..0x3FFF

}  // namespace zorvik
