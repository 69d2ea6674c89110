// Running the external translator: its scratch files, its command line, and the child process
// that runs it in the program's folder. No Qt here; the main window's Compile drives it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/Spawn.h"

namespace zorvik {

// Scratch files in the program's folder, rewritten by every translation.
inline constexpr std::string_view kWorkSource = "work.mak";   // the source handed over
inline constexpr std::string_view kWorkObject = "work.obj";   // its object file on success
inline constexpr std::string_view kErrorLog = "error.log";    // its error listing on failure

// The library source of the translator; never translated on its own.
inline constexpr std::string_view kLibrarySource = "ZORLIB.MAK";

// The longest command line the translator is started with.
inline constexpr std::size_t kMaxCommandLine = 80;

// "gawk -f zor10v3.awk work.mak " + systemCodeFile + gearArgument ("zor200.bsy", " L" / " H").
// Empty when the line would be longer than kMaxCommandLine.
std::string TranslatorCommandLine(std::string_view systemCodeFile, std::string_view gearArgument);

// The words of a command line, split at runs of blanks.
std::vector<std::string> SplitCommandLine(std::string_view line);

// The start of the command line's program in `programDir` (ending in "/"): the interpreter is
// looked for beside the program first, then on PATH; every word naming a file (one with a ".",
// options aside) that is not there in exactly that spelling is replaced by the single entry of
// `programDir` that matches it in any letter case, so "zor10v3.awk" finds ZOR10V3.AWK. The
// environment gets LC_ALL=C, so that gawk reads the Shift-JIS text as bytes.
// False, with `error`, when the line is empty or no interpreter is found.
bool PrepareTranslator(const std::string& programDir, std::string_view commandLine,
                       SpawnRequest& request, std::string& error);

// The same with the scratch files elsewhere (translate/WorkFolder.h): the interpreter is still looked
// for beside the program, while the file names are resolved in, and the child runs in, `workDir`.
bool PrepareTranslator(const std::string& programDir, const std::string& workDir,
                       std::string_view commandLine, SpawnRequest& request, std::string& error);

}  // namespace zorvik
