// The console writer's chip operations: finding the writer, the two chip modes, reading,
// programming and erasing all three memories, and the hexadecimal dumps of the buffers.
#pragma once

#include <cstdint>
#include <cstdio>

#include "image/ConsoleObject.h"
#include "programmer/Link.h"

namespace zorvik {

struct Device {
    WriterLink& link;
    ConsoleBuffers& buffers;
    int ProgramSize;
    std::FILE* out;
};

// The progress characters of ProgramChip, indexed by the block's largest attempt count - 1.
inline constexpr char kProgressChars[] = "..123456789AB";

// A preset known address is taken as it stands (no handshake); otherwise the PC/AT candidates are
// probed, or the PC-98 port is taken unprobed. Returns the port, kNoPort when none answered.
std::uint16_t FindWriter(Device& d);
void EnterProgramMode(Device& d);
void EnterRunMode(Device& d);

// The ID locations 0x2000-0x2003 of ConfigBuffer.
constexpr std::size_t kIdLocations = 4;

// Once the backend has lost its device: prints the ERR6 line and returns true.
bool ReportLost(Device& d);
// When the writer does not answer (WriterAnswers; programming mode, at rest) or the backend lost
// its device: prints the ERR6 line, "(No answer)" or "(Lost)", and returns true.
bool ReportGone(Device& d);

// Fills ProgramBuffer (words 0 to ProgramSize - 1), ConfigBuffer and DataBuffer from the chip.
// False, with the ERR6 line, when the backend lost its device or the writer did not answer at the
// end: the buffers hold nothing of a chip.
bool ReadChip(Device& d);

enum class ProgramResult {
    Done,          // every location verified
    VerifyFailed,  // an ERR2, ERR, ERR4 or ERR3 line was printed
    WrongPart,     // the device ID names a part smaller than the build (ERR5): nothing written
    Protected,     // the chip is code-protected (ERR7): nothing written
    Lost,          // the backend lost its device, or the writer did not answer (ERR6)
};
// Reads the device ID and the configuration word; refuses them when the writer does not answer,
// a part smaller than the build and a code-protected chip; then programs data memory,
// program memory and the configuration locations, each location only when it does not already
// read back right; prints the progress line, an ERR line per kind of failure and " done.\n".
ProgramResult ProgramChip(Device& d);
// Bulk erase that also clears code protection. The buffers are not touched. False, with the
// ERR6 line, when the backend lost its device.
bool InitializeChip(Device& d);

enum MemoryKind { kProgramMemory = 0, kConfigMemory = 1, kDataMemory = 2 };
void ShowMemory(Device& d, std::int16_t start, std::int16_t end, int kind);

}  // namespace zorvik
