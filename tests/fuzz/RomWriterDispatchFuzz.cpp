// Typed lines of the console writer, run through its dispatch against the simulated writer.
//
// Input: a set-up byte (build, chip, driver polarity, protection), optionally 0xFE for the
// build's full program size, optionally 0xFF and three bytes that make one location stubborn,
// then up to 16 typed lines.
//
// A whole-chip command costs some 75 port accesses per word, so at a build's own size (up to
// 8192 words) one "pr" took tens of milliseconds. The build's program size is cut to
// kSmallProgram words unless the input asks for the full one; the chip keeps its own size. At
// full size the only whole-chip command run is a "pw" that a part too small for the build
// refuses before it reads anything: that refusal needs the real sizes, all else runs the same at
// either.
// Lines that would start a command interpreter or change directory are not run, and file names
// with a "/" are not either: file commands work in a scratch folder of the run's own.
//
// Beyond memory safety: a read of an unprotected chip ("pr", and the reads of "dp" and "dd")
// brings back exactly what the chip holds; a "pw" that reports no error has left the chip
// holding the buffers, word for word, its ID locations and its configuration word included.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "image/ConsoleObject.h"
#include "platform/SimPortIo.h"
#include "programmer/Link.h"
#include "romwriter/Build.h"
#include "romwriter/CommandLoop.h"
#include "romwriter/Console.h"
#include "romwriter/Device.h"
#include "sim/Board.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

struct BuildChoice {
    zorvik::BuildConfig config;
    const char* part;  // the chip the build is for
};
const BuildChoice kBuilds[] = {
    {{4096, "F873-4KB", 0x3FFF}, "16F873"}, {{1024, "PIC16F84", 0x0000}, "16F84"},
    {{8192, "F877-8KB", 0x3FFF}, "16F877"}, {{2048, "F87x-2KB", 0x3FFF}, "16F872"},
    {{1024, "PIC16F84", 0x3FFF}, "16F84A"},
};
// Two progress blocks of "pw" and more than a dump line.
constexpr int kSmallProgram = 40;
const char* const kAnyPart[] = {"16F84", "16F84A", "16F870", "16F873", "16F876", "16F877"};

std::filesystem::path gScratch;
std::set<std::string> gSeedFiles;
int gNullFd = -1;

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Lines that reach the system's command interpreter or the working directory.
bool LeavesTheProcess(const std::string& typed) {
    if (typed.size() >= 3 && Lower(typed[0]) == 'd' && Lower(typed[1]) == 'i' &&
        Lower(typed[2]) == 'r')
        return true;
    if (typed.size() >= 2 && Lower(typed[0]) == 'c' && Lower(typed[1]) == 'd') return true;
    return !typed.empty() && typed[0] == '>';
}

std::string WithoutBlanks(const std::string& typed) {
    std::string line;
    for (char c : typed)
        if (c != ' ') line += c;
    return line;
}

bool UnprotectedChip(const zorvik::sim::Chip& chip) {
    return !chip.ProgramProtected(0) && !chip.ProgramProtected(chip.Part().programWords - 1) &&
           !chip.DataProtected();
}

// The configuration locations compared: all eight after a read; after a write those it
// reports on (the ID locations and the configuration word; 0x2004-0x2006 are the part's own).
enum class Config { All, Reported };

void CheckBuffersMatchChip(const zorvik::ConsoleBuffers& b, const zorvik::sim::Chip& chip,
                           int programSize, Config config, const char* what) {
    for (int a = 0; a < programSize; ++a)
        FUZZ_CHECK((b.ProgramBuffer[a] & 0x3FFF) == chip.ProgramWord(a),
                   "%s: word %04x buffer %04x chip %04x", what, a, b.ProgramBuffer[a],
                   chip.ProgramWord(a));
    for (int i = 0; i < 64; ++i)
        FUZZ_CHECK((b.DataBuffer[i] & 0xFF) == chip.DataByte(i), "%s: data %02x buffer %04x chip %02x",
                   what, i, b.DataBuffer[i], chip.DataByte(i));
    for (unsigned i = 0; i < 8; ++i) {
        if (config == Config::Reported && i >= zorvik::kIdLocations && i != 7) continue;
        FUZZ_CHECK(b.ConfigBuffer[i] == chip.ConfigWord(i), "%s: config %u buffer %04x chip %04x",
                   what, i, b.ConfigBuffer[i], chip.ConfigWord(i));
    }
}

void CleanScratch() {
    for (const auto& entry : std::filesystem::directory_iterator(gScratch))
        if (!gSeedFiles.count(entry.path().filename().string()))
            std::filesystem::remove_all(entry.path());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string dir = std::string(FuzzScratchBase()) + "/zorvik-fuzz-romwriter-XXXXXX";
    FUZZ_CHECK(mkdtemp(dir.data()) != nullptr, "no scratch folder");
    gScratch = dir;
    FUZZ_CHECK(chdir(dir.c_str()) == 0, "cannot enter the scratch folder");
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(gScratch, ec);
    });
    // Files that "fr" can find.
    const char* prog = ":0600000083018A012828C9\r\n:02400E00F13F80\r\n:04420000120034004C\r\n";
    for (const char* name : {"prog.obj", "PROG.HEX", "a.hex"}) {
        std::FILE* f = std::fopen(name, "wb");
        FUZZ_CHECK(f != nullptr, "cannot write %s", name);
        std::fputs(prog, f);
        std::fclose(f);
        gSeedFiles.insert(name);
    }
    gNullFd = ::open("/dev/null", O_RDONLY);
    FUZZ_CHECK(gNullFd >= 0, "no /dev/null");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t setup = data[0];
    const BuildChoice& build = kBuilds[setup % 5];
    // Mostly the build's own chip; sometimes another, whose memory may alias.
    const bool ownChip = (setup & 0x30) != 0x30;
    zorvik::sim::Options options;
    options.part = zorvik::sim::FindPart(ownChip ? build.part : kAnyPart[(setup >> 3) % 6]);
    options.inverting = !(setup & 0x40);
    options.protect = setup & 0x80;
    options.virtualClock = true;
    options.followRealTime = false;
    std::size_t first = 1;
    const bool fullSize = size >= 2 && data[1] == 0xFE;
    if (fullSize) first = 2;
    zorvik::BuildConfig config = build.config;
    if (!fullSize) config.ProgramSize = kSmallProgram;
    if (size >= first + 4 && data[first] == 0xFF) {
        // A location that programs right only at its n-th cycle (n = 0: never).
        const unsigned a = data[first + 1] | data[first + 2] << 8;
        const std::uint32_t address =
            (a & 0xC000) == 0xC000   ? 0x2100 + a % 64
            : (a & 0xC000) == 0x8000 ? 0x2000 + a % 8
                                     : a % static_cast<unsigned>(config.ProgramSize);
        options.stubborn.push_back({address, data[first + 3] % 13u});
        first += 4;
    }
    std::string error;
    auto io = zorvik::MakeSimPortIo(options, error);
    FUZZ_CHECK(io != nullptr, "no simulated writer: %s", error.c_str());
    zorvik::sim::Chip& chip = *io->Board().GetChip();

    static zorvik::ConsoleBuffers buffers;
    zorvik::SetInitialContents(buffers, config.InitialProgramValue);
    std::fill_n(buffers.ProgramBuffer.begin(), 1024, 0x3FFF);
    buffers.DataBuffer.fill(0x3FFF);
    buffers.ConfigBuffer.fill(0x3FFF);

    char* text = nullptr;
    std::size_t textSize = 0;
    std::FILE* out = open_memstream(&text, &textSize);
    FUZZ_CHECK(out != nullptr, "no output stream");
    zorvik::Console console(gNullFd, out);
    zorvik::WriterLink link(*io);
    zorvik::Device device{link, buffers, config.ProgramSize, out};
    link.PortBase = zorvik::FindWriter(device);
    FUZZ_CHECK(link.PortBase == zorvik::kPortLpt1, "writer not found: %04x", link.PortBase);
    zorvik::Session session{config, device, console};

    std::vector<std::string> lines;
    std::string current;
    for (std::size_t i = first; i < size && lines.size() < 16; ++i) {
        if (data[i] == '\n') {
            lines.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    if (!current.empty() && lines.size() < 16) lines.push_back(current);

    int heavy = 0;
    bool wroteFiles = false;
    for (std::string typed : lines) {
        // What the console's line reader hands on: no line end; a longer line is never run.
        if (!typed.empty() && typed.back() == '\r') typed.pop_back();
        if (typed.size() > zorvik::Console::kMaxLine) continue;
        if (auto nul = typed.find('\0'); nul != std::string::npos) typed.resize(nul);
        if (LeavesTheProcess(typed)) continue;
        const std::string line = WithoutBlanks(typed);
        const char first = line.empty() ? '\0' : Lower(line[0]);
        const char second = line.size() < 2 ? '\0' : Lower(line[1]);
        if (first == 'f' && (second == 'r' || second == 'w')) {
            if (line.find('/') != std::string::npos) continue;
            wroteFiles |= second == 'w';
        }
        // The whole-chip commands take long (a write to a protected chip retries every word):
        // one per input, the rest of its lines around it, keeps the target at speed.
        const bool readsChip = (first == 'p' && second == 'r') ||
                               (first == 'd' && (second == 'p' || second == 'd'));
        const bool programs = first == 'p' && second == 'w';
        if ((readsChip || programs) && ++heavy > 1) continue;
        const bool refusedBySize =
            programs && static_cast<int>(chip.Part().programWords) < config.ProgramSize;
        if (fullSize && (readsChip || programs) && !refusedBySize) continue;

        const bool unprotected = UnprotectedChip(chip);
        std::fflush(out);
        const std::size_t before = textSize;
        const auto quit = zorvik::Dispatch(session, typed);
        std::fflush(out);
        const std::string said(text + before, textSize - before);

        if (readsChip && unprotected && ownChip)
            CheckBuffersMatchChip(buffers, chip, config.ProgramSize, Config::All, "read");
        if (programs && unprotected && ownChip && said.find("ERR") == std::string::npos)
            CheckBuffersMatchChip(buffers, chip, config.ProgramSize, Config::Reported,
                                  "write reported without an error");
        if (quit) break;
    }

    std::fclose(out);
    std::free(text);
    if (wroteFiles) CleanScratch();
    return 0;
}
