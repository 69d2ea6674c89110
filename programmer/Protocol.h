// The chip's programming steps, put together from the serial frames of Link.h: the mode
// switches' line states, loading, reading and stepping the address, one programming cycle with
// its wait, the verify-and-program loop, the chip erase and the device ID. Both programs build
// their operations from these and nothing else, so the wire of an operation is defined once.
//
// The sequences follow Microchip's "PIC16F8X EEPROM Memory Programming Specification" (DS30262)
// and "PIC16F87X EEPROM Memory Programming Specification" (DS39025).
#pragma once

#include <cstdint>

#include "programmer/Link.h"

namespace zorvik {

// The two mode switches of the program that runs an operation. The desktop program's also stop
// and start its `done` timer and search the ports while no writer is known; the console writer's
// search only once. Both end in the line states of EnterProgrammingLines / RunLines.
class ChipModes {
public:
    virtual ~ChipModes() = default;
    virtual void ProgramMode() = 0;
    virtual void RunMode() = 0;
};

// Reset held with clock and data low, then at once programming voltage on and reset released:
// the chip enters programming mode with its address counter at 0.
void EnterProgrammingLines(WriterLink& link);
// Programming voltage off, reset released, clock and data low: the chip runs.
void RunLines(WriterLink& link);

// Run mode, a wait for the supply to settle, programming mode, the wait the chip needs before
// its first command. The address counter is 0 afterwards.
void ModeCycle(WriterLink& link, ChipModes& modes, unsigned runWaitMs, unsigned programWaitMs);

// Load Configuration: the address counter moves to 0x2000 (the frame's word is what Begin
// Programming would write at 0x2000).
void LoadConfiguration(WriterLink& link, int word);
void LoadProgramData(WriterLink& link, int word);
void LoadDataMemory(WriterLink& link, int byte);
int ReadProgramWord(WriterLink& link);  // Read Data from Program Memory
int ReadDataByte(WriterLink& link);     // Read Data from Data Memory: the byte in the low 8 bits
void IncrementAddress(WriterLink& link, int times = 1);
// Begin Programming: one erase-and-program cycle of the addressed location, and the wait for
// it to end before the next command.
void BeginProgramming(WriterLink& link, unsigned cycleWaitMs);

// How one kind of location is verified and programmed. The location is read; while it differs
// from the wanted value under `mask` and the count is below `limit`, the value is loaded, the
// optional settling wait passes, Begin Programming runs with its cycle wait, and the location is
// read again. The count starts at `first` and grows by one per programming attempt.
struct VerifyRule {
    int loadCommand;
    int readCommand;
    std::uint32_t mask;
    unsigned loadWaitMs;   // between Load Data and Begin Programming; 0: none
    unsigned cycleWaitMs;  // after Begin Programming
    int first;
    int limit;
};

// The rules of both programs, row by row.
// Console writer: data memory, program memory, the configuration locations (all 16 bits of the
// buffer word compared, so one above 0x3FFF never verifies).
inline constexpr VerifyRule kConsoleData{kCmdLoadDataMemory, kCmdReadDataMemory, 0xFF, 0, 30, 0, 10};
inline constexpr VerifyRule kConsoleProgram{kCmdLoadProgramData, kCmdReadProgramData, 0x3FFF, 0, 15, 1, 11};
inline constexpr VerifyRule kConsoleConfig{kCmdLoadProgramData, kCmdReadProgramData, 0xFFFF, 2, 20, 0, 10};
// Desktop program: program words (an image word above 0x3FFF never verifies), configuration.
inline constexpr VerifyRule kMainProgram{kCmdLoadProgramData, kCmdReadProgramData, 0xFFFFFFFF, 1, 10, 0, 11};
inline constexpr VerifyRule kMainConfig{kCmdLoadProgramData, kCmdReadProgramData, 0xFFFFFFFF, 0, 10, 0, 10};

// The same rule without programming: the location is only read (the device ID at 0x2006, fixed
// in the silicon, which the configuration loops pass).
constexpr VerifyRule ReadOnly(VerifyRule rule) {
    rule.limit = rule.first;
    return rule;
}
inline constexpr VerifyRule kConsoleReadOnly = ReadOnly(kConsoleConfig);
inline constexpr VerifyRule kMainReadOnly = ReadOnly(kMainConfig);
inline constexpr int kDeviceIdOffset = 6;  // 0x2006

struct Verified {
    int count;  // `first` + programming attempts
    int read;   // what the location read last
};

// One location by `rule`. The address counter stays where it is.
Verified ProgramVerified(WriterLink& link, const VerifyRule& rule, std::int32_t want);

// The chip erase that also removes code protection, from Load Configuration on (the mode cycle
// before it is the caller's): at 0x2007, the two set-up commands around one programming cycle of
// an erased word. Leaves the chip in programming mode.
void ChipErase(WriterLink& link);

// The device ID at 0x2006: Load Configuration, six Increment Address, Read Data. The address
// counter is left at 0x2006.
int ReadDeviceId(WriterLink& link);

// What a write must know of the chip before it trusts anything it reads: the device ID at 0x2006
// and the configuration word at 0x2007 after it. The address counter is left at 0x2007.
struct ChipIdentity {
    int deviceId;
    int configWord;
};
ChipIdentity ReadIdentity(WriterLink& link);

// Whether the writer is there now. A board that is gone, an empty PC-98 slot, a pulled cable and
// a stuck sense input all read as one level, and so every word as 0 (or 3FFF): a word that is
// meant to be that "verifies" against nothing. So, with the clock held low (the chip latches
// nothing without a falling clock edge), the sense input must show the data line low as the
// resting byte leaves it, then high, driven so for a moment. False at once when the backend has
// lost its device. Run in programming mode at rest, after a whole frame, so the chip is not
// driving the data line.
bool WriterAnswers(WriterLink& link);

// The parts a device ID names. The low five bits are the silicon revision.
struct DeviceKind {
    std::uint16_t id;
    const char* name;
    int programWords;
    // The configuration word's code-protection bits: all set means nothing is protected.
    std::uint16_t protectionBits;
};
inline constexpr std::uint16_t kDeviceIdMask = 0x3FE0;

inline constexpr std::uint16_t kDeviceId16F84A = 0x0560;

// What the word read at 0x2006 says. No device ID (0x0000 or 0x3FFF: a PIC16F84, which has none,
// or nothing answering the read): `none`, no kind. An ID in the table: its kind. Any other ID
// names a part this system does not know: neither.
struct DeviceIdentity {
    bool none = false;
    const DeviceKind* kind = nullptr;
};
DeviceIdentity IdentifyDevice(int deviceIdWord);

// Whether any of the chip's memories is code-protected, by the protection bits of the part its
// device ID names (a chip without an ID: the PIC16F84's; an unknown part: bit 4, a protection bit
// on every part of these families). A protected location reads as 0, so a 0 meant for it would
// "verify" without ever being written.
bool CodeProtected(const ChipIdentity& chip);

}  // namespace zorvik
