// The one translation driver of zor10 and robotsim: the source handed over with CR LF, the
// translator started as a child in the scratch files' folder, waited for within a time limit and
// ended with every process it started when it overruns, then its object file or error listing
// read back. Also the object file written beside the source. No Qt here: the main window's
// Compile and robotsim only tell their users what came of it.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Spawn.h"

namespace zorvik {

// Scratch files in the program's folder, rewritten by every translation.
inline constexpr std::string_view kWorkSource = "work.mak";   // the source handed over
inline constexpr std::string_view kWorkObject = "work.obj";   // its object file on success
inline constexpr std::string_view kErrorLog = "error.log";    // its error listing on failure

// The longest a translation may take. A translator still running then has hung (a real one needs
// a second or two) and is ended.
inline constexpr unsigned kTranslatorLimitMs = 20'000;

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

// The bytes with every line ended by CR LF, the last one too; lines may end in CR LF, LF or CR.
// CR and LF never occur inside a Shift-JIS character, so the bytes are split as they are.
std::string WithCrLfLines(std::string_view bytes);

struct TranslationRequest {
    std::string programDir;  // the program's folder, where gawk is looked for first
    std::string workDir;     // the scratch files' folder (WorkFolder.h), where the translator runs
    std::string sourcePath;  // the source to translate
    std::string systemCodeFile = "zor200.bsy";
    std::string gearArgument = " L";  // or " H"
    unsigned limitMs = kTranslatorLimitMs;
};

enum class TranslationOutcome {
    Translated,        // `result` holds the object file
    Refused,           // the translator found errors; `result` holds its listing
    SourceUnreadable,  // `file` (the source) could not be read; `error`
    WorkUnwritable,    // `file` (the handed-over copy) could not be written; `error`
    NotStarted,        // no translator could be started; `reason`
    TimedOut,          // it ran past the limit and was ended with its whole process group
};

struct Translation {
    TranslationOutcome outcome = TranslationOutcome::NotStarted;
    std::string result;  // the object file's or the listing's bytes, as the translator wrote them
    // The file an outcome names and the errno value. With Translated or Refused, a nonzero
    // `error` says that `file`, the object file or the listing, could not be read.
    std::string file;
    int error = 0;
    std::string reason;
};

// Runs one translation. `started` is called once the translator runs (before the wait), so that
// a window can show it is waiting. Re-entrant: each call works only in its own request's folders.
Translation Translate(const TranslationRequest& request, const std::function<void()>& started = {});

// Writes the translator's object file `bytes` as `objectFile`, with CR LF lines: over an existing
// file of that name in any letter case, so that an older "kame.obj" beside "kame.OBJ" can never
// be loaded in its place, and then with no other file of the name in other letter case left
// beside it. Whole or not at all. The path written, or empty with *error the errno value.
std::string WriteObjectFile(const std::string& objectFile, const std::string& bytes, int* error);

}  // namespace zorvik
