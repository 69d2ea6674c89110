// Start-up, batch mode, the prompt and the typed commands of the console writer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/PortIo.h"
#include "romwriter/Build.h"
#include "romwriter/Console.h"
#include "romwriter/Device.h"

namespace zorvik {

// The exit statuses. A clean programming run in batch mode ends with 1, as it always has (batch
// files rely on it); each failure of batch mode has its own status.
enum ExitStatus : int {
    kExitQuit = 0,              // a quit command in run mode, or the end of the input
    kExitProgrammed = 1,        // batch: every location verified
    kExitNotFoundAtStart = 1,   // interactive start: no writer on any port
    kExitWriterSetting = 2,     // ZORVIK_WRITER names no usable backend (nothing was touched)
    kExitLoadFailed = 3,        // batch: the object file could not be loaded
    kExitNoWriter = 4,          // batch: no writer found, or it vanished or stopped answering (ERR6)
    kExitVerifyFailed = 5,      // batch: a location did not verify (ERR2, ERR, ERR4 or ERR3)
    kExitWrongPart = 6,         // batch: the device ID names a part smaller than the build (ERR5)
    kExitProtected = 7,         // batch: the chip is code-protected (ERR7)
};

struct Session {
    const BuildConfig& build;
    Device& device;
    Console& console;
    bool ProgramMode = false;
    // The number of the last write command, used again by one that has none. Before the first,
    // the erased word: harmless wherever it is written.
    std::uint16_t LastValue = 0x3FFF;
};

// The 21 lines printed for every line that names no command.
std::string HelpScreen();

// Runs one typed line. Returns the exit status when the line ends the program.
std::optional<int> Dispatch(Session& s, const std::string& line);

// The prompt loop; returns the exit status. The end of the input ends the program like a quit
// command in run mode: the chip is released to run and the status is 0.
int RunCommandLoop(Session& s);

// The whole program after the port backend is chosen: options, banner, writer search, then batch
// mode or the command loop. Returns the exit status.
int RunRomWriter(const BuildConfig& build, PortIo& io, Console& console, int argc,
                 const char* const* argv);

// The hexadecimal conversion of the typed commands: white space skipped, an optional sign and
// "0x", digits up to `width` characters in all (0: no limit), the value taken modulo 2^32.
// Advances `p` past what was read; false, with `p` unchanged, when no digit could be read.
bool ScanHex(const char*& p, std::uint32_t& value, int width = 0);

// The range of "dp" from its argument: {start, end} before ShowMemory's own limits.
std::pair<std::int16_t, std::int16_t> ParseDumpRange(std::string_view argument);

}  // namespace zorvik
