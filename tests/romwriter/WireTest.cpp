// The console writer's whole operations on the wire, against golden traces: "pw" on a blank and
// on an already-programmed chip, "pr" and "pi" in every build that differs, and "pw" on a
// protected chip and with locations that need several cycles. The program runs in this process
// (RunRomWriter is all of it but main()) over a recording of the simulated board on its exact
// virtual clock, reading its commands from a file, so the prompt never idles.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "Hex.h"
#include "Run.h"
#include "platform/RecordingPortIo.h"
#include "platform/SimPortIo.h"
#include "romwriter/CommandLoop.h"
#include "tests/common/LosingPortIo.h"
#include "tests/common/WireTrace.h"

namespace zorvik::test {
namespace {

struct Build {
    const char* name;
    const char* chip;
    BuildConfig config;
};

const Build kBuilds[] = {
    {"f84", "16F84A", {1024, "PIC16F84", 0x3FFF}},  {"f84z", "16F84A", {1024, "PIC16F84", 0x0000}},
    {"f87x", "16F872", {2048, "F87x-2KB", 0x3FFF}}, {"f873", "16F873", {4096, "F873-4KB", 0x3FFF}},
    {"f877", "16F877", {8192, "F877-8KB", 0x3FFF}},
};

// Forty program words, eight more at 0x500 (beyond the 1K builds), the ID locations, the
// configuration word and eight data bytes.
std::string ObjectFile() {
    std::string text;
    for (unsigned a = 0; a < 40; a += 8) {
        std::vector<std::uint16_t> w;
        for (unsigned k = 0; k < 8; ++k) w.push_back(static_cast<std::uint16_t>(0x0800 + 37 * (a + k)));
        text += Record(a, w);
    }
    text += Record(0x500, std::vector<std::uint16_t>(8, 0x1234));
    text += Record(0x2000, {0x0001, 0x0002, 0x0003, 0x0004, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FF1});
    text += Record(0x2100, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88});
    return text;
}

struct Outcome {
    std::vector<RecordingPortIo::Access> log;
    std::string printed;
    int status = -1;
};

// One run of the program with `input` as its standard input, in a folder holding p.obj. With
// `loseAfter` >= 0 the backend loses its device after that many writes.
Outcome RunInProcess(const Build& b, sim::Options o, const std::string& input,
                     long long loseAfter = -1, std::vector<const char*> args = {}) {
    TempDir dir;
    dir.Write("p.obj", ObjectFile());
    dir.Write("input", input);
    o.part = sim::FindPart(b.chip);
    o.virtualClock = true;
    o.followRealTime = false;
    std::string error;
    auto sim = MakeSimPortIo(o, error);
    EXPECT_TRUE(sim) << error;
    LosingPortIo losing(*sim, loseAfter);
    RecordingPortIo rec(&losing);

    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    const int in = ::open("input", O_RDONLY);
    std::FILE* out = std::tmpfile();
    Console console(in, out);
    args.insert(args.begin(), "romwriter");
    Outcome r;
    r.status = RunRomWriter(b.config, rec, console, static_cast<int>(args.size()), args.data());
    std::fflush(out);
    std::rewind(out);
    for (int c; (c = std::fgetc(out)) != EOF;) r.printed.push_back(static_cast<char>(c));
    std::fclose(out);
    ::close(in);
    std::filesystem::current_path(before);
    r.log = std::move(rec.log);
    return r;
}

void ExpectGoldenRun(const std::string& name, const Outcome& r) {
    ExpectGolden(ZORVIK_TEST_TRACE_DIR, name, TraceLines(r.log), r.printed);
}

class EveryBuild : public ::testing::TestWithParam<Build> {};

// A blank chip programmed, then again (nothing to do), read and erased.
TEST_P(EveryBuild, WriteRewriteReadAndErase) {
    const Outcome r = RunInProcess(GetParam(), {}, "fr p.obj\npw\npw\npr\npi\nq\n");
    EXPECT_EQ(r.status, 0);
    ExpectGoldenRun(std::string("console-") + GetParam().name + "-session", r);
}

INSTANTIATE_TEST_SUITE_P(Builds, EveryBuild, ::testing::ValuesIn(kBuilds),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ConsoleWire, ProtectedChipThenEraseThenWrite) {
    sim::Options o;
    o.protect = true;
    const Outcome r = RunInProcess(kBuilds[0], o, "fr p.obj\npw\npi\npw\nq\n");
    ExpectGoldenRun("console-f84-protected", r);
}

TEST(ConsoleWire, LocationsThatNeedSeveralCycles) {
    sim::Options o;
    o.stubborn = {{5, 3}, {0x2101, 2}, {0x2007, 4}};
    const Outcome r = RunInProcess(kBuilds[0], o, "fr p.obj\npw\nq\n");
    ExpectGoldenRun("console-f84-stubborn", r);
}

// Without a file the f84z build programs its initial zeros.
TEST(ConsoleWire, ZeroBuildWithoutAFile) {
    const Outcome r = RunInProcess(kBuilds[1], {}, "pw\nq\n");
    ExpectGoldenRun("console-f84z-nofile", r);
}

// "wp" and "wd" wait for their programming cycle as "pw" does: a command that follows at once
// reads the word right.
TEST(ConsoleWrites, WaitForTheirCycle) {
    const Outcome r = RunInProcess(kBuilds[0], {}, "mp\nwp0123\nrp\nwd42\nrd\nmr\nq\n");
    EXPECT_EQ(r.printed, "Zorvik ROM Writer. (PIC16F84)\nPort = 0378h\n#ProgramMode.\n!0123\n! 0123\n"
                         "!42\n! 42\n!RunMode.\n#");
    std::vector<unsigned> waits;
    for (const auto& a : r.log)
        if (a.kind == 'S') waits.push_back(a.ms);
    EXPECT_EQ(waits, (std::vector<unsigned>{10, 10, 15, 30}));  // the probe's two, then the cycles
}

// A backend that loses its device: no operation reports a success it did not have.
TEST(ConsoleLost, EveryChipOperationSaysSo) {
    const std::string lost = "\nERR6> Please check a writer.(Lost)\n";
    const std::string start = "Zorvik ROM Writer. (PIC16F84)\nPort = 0378h\n#";
    struct Case {
        const char* input;
        std::string printed;  // after the first prompt
    } cases[] = {
        {"pr\nq\n", lost + "#"},
        {"dp0-7\nq\n", lost + "#"},  // no dump of what was never read
        {"dd\nq\n", lost + "#"},
        {"pi\nq\n", lost + "#"},
    };
    for (const auto& c : cases) {
        const Outcome r = RunInProcess(kBuilds[0], {}, c.input, 200);
        EXPECT_EQ(r.printed, start + c.printed) << c.input;
    }
    // "pw": whatever the progress line shows, the ERR6 line instead of " done.".
    const Outcome r = RunInProcess(kBuilds[0], {}, "fr p.obj\npw\nq\n", 2000);
    EXPECT_EQ(r.printed.substr(r.printed.size() - lost.size() - 1), lost + "#") << r.printed;
    EXPECT_EQ(r.printed.find(" done.\n", r.printed.find("p.obj ... done.") + 16), std::string::npos)
        << r.printed;
    // Batch mode: the status of a missing writer.
    const Outcome batch = RunInProcess(kBuilds[0], {}, "", 2000, {"p.obj"});
    EXPECT_EQ(batch.status, 4);
    EXPECT_NE(batch.printed.find(lost), std::string::npos) << batch.printed;
}

}  // namespace
}  // namespace zorvik::test
