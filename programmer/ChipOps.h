// The desktop program's chip operations on the writer link: write with read-back verification,
// read back, and the chip erase that also removes code protection. No Qt here; the main window
// supplies its mode switches, gauge and button through ChipSession.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "programmer/Protocol.h"

namespace zorvik {

// What an operation needs of the program that runs it.
// The main window's mode switches (ChipModes) also stop and start its `done` timer, and
// ProgramMode searches the ports while no writer is known.
class ChipSession : public ChipModes {
public:
    // The write's progress: one gauge step for word j, and the blink of the write button.
    virtual void GaugeStep(int /*j*/) {}
    virtual void BlinkWriteButton() {}
};

enum class ChipOutcome {
    Done,          // the whole sequence ran against a writer
    NoWriter,      // ProgramMode's search found no writer: nothing was sent to any chip
    Protected,     // write: the chip is code-protected; left in programming mode
    VerifyFailed,  // write: a program word needed 10 or more attempts, or the configuration
                   // word did not verify
    WrongPart,     // write: the device ID names a part other than the PIC16F84A; nothing was
                   // written and the chip runs again
    Lost,          // the backend lost its device during the operation, or the writer no longer
                   // answered: nothing it did counts
};

// Tries per program word (kMainProgram: at most 11); the 10th that is needed already counts as
// a failure.
constexpr int kFailedAttempts = 10;

// Reads the device ID and refuses a part the system code is not made for; then writes words 0 to
// lastLoadedIndex of `words`, then configuration locations 0x2000-0x2007 from `config` (also
// after a verification failure), and ends in run mode, unless the chip is protected or no writer
// answers. The gauge is stepped for every j with bit 3 clear, 0-1023.
ChipOutcome WriteChip(WriterLink& link, ChipSession& session,
                      const std::array<std::int32_t, 1024>& words,
                      const std::array<std::int32_t, 16>& config, std::int32_t lastLoadedIndex);

// The 1024 program words and locations 0x2000-0x2007 as 129 lines "AAAA: WWWW WWWW ...", 45
// characters each. `lines` is left empty when no writer answers.
ChipOutcome ReadBackChip(WriterLink& link, ChipSession& session, std::vector<std::string>& lines);

// The chip-erase sequence at 0x2007: clears program, data and configuration memory and removes
// code protection.
ChipOutcome EraseChip(WriterLink& link, ChipSession& session);

}  // namespace zorvik
