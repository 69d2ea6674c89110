// The five console-writer programs, driven through pipes and a pseudo-terminal against the
// simulated writer board on its virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

#include <sys/stat.h>

#include "Hex.h"
#include "Run.h"

namespace zorvik::test {
namespace {

using namespace std::chrono_literals;

std::string Golden(const std::string& name) {
    std::ifstream f(std::string(ZORVIK_TEST_GOLDEN_DIR) + "/" + name, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string Sim(const std::string& chip, const std::string& extra = "") {
    return "ZORVIK_WRITER=sim,chip=" + chip + ",clock=virtual" + (extra.empty() ? "" : "," + extra);
}

std::string Hex4(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04x", v);
    return buf;
}

const std::string kNotFound = "\n\tROM writer not found on any parallel port.\n\n";
const std::string kPort378 = "Port = 0378h\n";
const std::string kF84Banner = "Zorvik ROM Writer. (PIC16F84)\n";
const std::string kF84Start = kF84Banner + kPort378;

struct Build {
    const char* name;
    const char* chip;
    int programSize;
    const char* banner;
    std::uint16_t initial;  // ProgramBuffer contents above the first 1024 words at start
};

void PrintTo(const Build& b, std::ostream* os) { *os << b.name; }

const Build kBuilds[] = {
    {"f873", "16F873", 4096, "Zorvik ROM Writer. (F873-4KB)\n", 0x3FFF},
    {"f84z", "16F84A", 1024, "Zorvik ROM Writer. (PIC16F84)\n", 0x0000},
    {"f877", "16F877", 8192, "Zorvik ROM Writer. (F877-8KB)\n", 0x3FFF},
    {"f87x", "16F872", 2048, "Zorvik ROM Writer. (F87x-2KB)\n", 0x3FFF},
    {"f84", "16F84A", 1024, "Zorvik ROM Writer. (PIC16F84)\n", 0x3FFF},
};

class EveryBuild : public ::testing::TestWithParam<Build> {
protected:
    RunResult Run(const std::string& input, const std::string& simExtra = "") {
        RunOptions o;
        o.input = input;
        o.cwd = dir.Path();
        o.env = {Sim(GetParam().chip, simExtra)};
        return RunPiped(RomWriterPath(GetParam().name), o);
    }
    std::string Start() const { return std::string(GetParam().banner) + kPort378; }
    TempDir dir;
};

TEST_P(EveryBuild, ProgramsABlankChipWithOneProgressCharacterPerTwentyWords) {
    const Build& b = GetParam();
    const auto r = Run("pw\nq\n", "stats");
    const std::string dots((b.programSize + 19) / 20, '.');
    EXPECT_EQ(r.out, Start() + "#" + dots + " done.\n#");
    EXPECT_EQ(r.status, 0);
    // Nothing differs, so nothing is programmed: not even 0x2006, whose device ID never
    // matches the buffer's 0x3FFF and never takes a write.
    EXPECT_NE(r.err.find(" cycles=0 "), std::string::npos) << r.err;
}

TEST_P(EveryBuild, DumpStopsWhereTheBuildSays) {
    const Build& b = GetParam();
    const int size = b.programSize;
    const auto r = Run("dp 3fd - 402\ndp" + Hex4(size - 1) + "-" + Hex4(size) + "\ndp3fe-" +
                       Hex4(size + 1) + "\nq\n");
    std::string expected = Start() + "#";
    // 3FD to 402: past the first 1024 words only where the chip is larger.
    expected += "\n03f8: " + std::string(25, ' ') + "3fff 3fff 3fff ";
    if (size > 1024) expected += "\n0400: 3fff 3fff 3fff ";
    expected += "\n#";
    // An end equal to the size stands: the element after the chip shows its first contents.
    const int base = (size - 1) & ~7;
    const unsigned beyond = size == 8192 ? 0 : b.initial;
    expected += "\n" + Hex4(base) + ": " + std::string(35, ' ') + "3fff \n" + Hex4(size) + ": " +
                Hex4(beyond) + " \n#";
    // An end beyond the size falls back to 0x3FF.
    expected += "\n03f8: " + std::string(30, ' ') + "3fff 3fff \n#";
    EXPECT_EQ(r.out, expected);
}

TEST_P(EveryBuild, WordsAboveTheFirstKilowordSurviveALaterLoad) {
    const Build& b = GetParam();
    dir.Write("high.obj", Record(0x800, {0x1234}));
    dir.Write("low.obj", Record(0, {0x0001}));
    const auto r = Run("frhigh\nfrlow\npw\ndp800\nq\n", "state=" + dir.File("chip.hex"));
    const auto chip = ParseHex(dir.Read("chip.hex"));
    EXPECT_EQ(chip.words.at(0), 0x0001);
    if (b.programSize > 0x800) {
        EXPECT_EQ(chip.words.at(0x800), 0x1234);
    }

    std::string dump = "\n";
    if (b.programSize > 0x800) dump = "\n0800: 1234 \n";
    if (b.programSize == 0x800) dump = "\n0800: " + Hex4(b.initial) + " \n";
    const auto done = r.out.rfind(" done.\n#");
    ASSERT_NE(done, std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(done + 8), dump + "#");
}

// A backup ("pr", then "fw") keeps every word of the build's size: the records of the non-blank
// blocks above the first 1024 words come after the 128 of those, and the file programs a blank
// chip back to the same words. Without such words it stays the 137 lines of every build.
TEST_P(EveryBuild, BackupKeepsTheWordsAboveTheFirstKiloword) {
    const Build& b = GetParam();
    const std::vector<std::uint16_t> high = {0x1234, 0x3FFF, 0x0000, 0x2A5A, 0x3FFF, 0x3FFF, 0x3FFF, 0x0101};
    dir.Write("high.obj", Record(0, {0x0001}) + Record(0x7F8, high));
    const auto count = [](const std::string& text) { return std::count(text.begin(), text.end(), '\n'); };

    Run("fwblank\nfrhigh\npw\npr\nfwback\nq\n", "state=" + dir.File("chip.hex"));
    EXPECT_EQ(count(dir.Read("blank.obj")), 137);
    const std::string back = dir.Read("back.obj");
    EXPECT_EQ(ParseHex(back).malformed, 0);
    if (b.programSize == 1024) {
        EXPECT_EQ(count(back), 137);
        return;
    }
    EXPECT_EQ(count(back), 138);
    // In address order: the first kiloword, the block at 0x7F8, then configuration and data.
    EXPECT_EQ(back.find(Record(0x7F8, high)), back.find(Record(0x3F8, std::vector<std::uint16_t>(8, 0x3FFF))) + 45);

    std::remove(dir.File("chip.hex").c_str());
    Run("frback\npw\nq\n", "state=" + dir.File("chip.hex"));
    const auto chip = ParseHex(dir.Read("chip.hex"));
    EXPECT_EQ(chip.words.at(0), 0x0001);
    for (unsigned k = 0; k < 8; ++k) EXPECT_EQ(chip.words.at(0x7F8 + k), high[k]) << k;
}

INSTANTIATE_TEST_SUITE_P(Builds, EveryBuild, ::testing::ValuesIn(kBuilds),
                         [](const auto& info) { return std::string(info.param.name); });

// The device ID is read before programming: a part smaller than the build is refused with the
// chip untouched, interactively and in batch mode; a larger part, or one without an ID (an old
// PIC16F84), is programmed as before.
TEST(DeviceId, PartSmallerThanTheBuildIsRefused) {
    struct Case {
        const char* build;
        const char* chip;
        const char* refusal;
    } cases[] = {
        {"f877", "16F873", "PIC16F873 has 4096 words, not 8192"},
        {"f877", "16F84A", "PIC16F84A has 1024 words, not 8192"},
        {"f873", "16F84A", "PIC16F84A has 1024 words, not 4096"},
        {"f873", "16F872", "PIC16F872 has 2048 words, not 4096"},
        {"f87x", "16F870", nullptr},
        {"f873", "16F877", nullptr},
        {"f84", "16F877", nullptr},
        {"f84", "16F84A", nullptr},
        {"f84", "16F84", nullptr},  // no device ID
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.build) + " on " + c.chip);
        TempDir dir;
        dir.Write("p.obj", Record(0, {0x2805, 0x0123}) + Record(0x2007, {0x3FF1}));
        for (bool batch : {false, true}) {
            std::remove(dir.File("chip.hex").c_str());
            RunOptions o;
            o.cwd = dir.Path();
            o.env = {Sim(c.chip, "state=" + dir.File("chip.hex"))};
            if (batch)
                o.args = {"p"};
            else
                o.input = "frp\npw\nq\n";
            const auto r = RunPiped(RomWriterPath(c.build), o);
            const auto chip = ParseHex(dir.Read("chip.hex"));
            if (c.refusal) {
                // Right after the load, and nothing after it: no progress, no " done.".
                const std::string load = "FileName> p.obj ... done.\n" + std::string(batch ? "" : "#");
                const std::string refusal = "\nERR5> Check a device.(" + std::string(c.refusal) + ")\n";
                EXPECT_NE(r.out.find(load + refusal + (batch ? "" : "#")), std::string::npos) << r.out;
                EXPECT_EQ(chip.words.at(0), 0x3FFF);
                EXPECT_EQ(chip.words.at(0x2007), 0x3FFF);
                EXPECT_EQ(r.status, batch ? 6 : 0);
            } else {
                EXPECT_NE(r.out.find(" done.\n"), std::string::npos) << r.out;
                EXPECT_EQ(chip.words.at(1), 0x0123);
                EXPECT_EQ(chip.words.at(0x2007), 0x3FF1);
                EXPECT_EQ(r.status, batch ? 1 : 0);
            }
        }
    }
}

// Most behaviour is the same in every build; the 1K build stands for all.
class F84 : public ::testing::Test {
protected:
    RunResult Run(const std::string& input, std::vector<std::string> args = {},
                  const std::string& sim = Sim("16F84A"), int lineDelayMs = 0) {
        RunOptions o;
        o.input = input;
        o.args = std::move(args);
        o.cwd = dir.Path();
        o.env = {sim, "SHELL=/bin/sh"};
        o.lineDelayMs = lineDelayMs;
        return RunPiped(RomWriterPath("f84"), o);
    }
    TempDir dir;
};

TEST_F(F84, HelpScreenForEveryLineThatNamesNoCommand) {
    const std::string help = Golden("help.txt");
    ASSERT_EQ(std::count(help.begin(), help.end(), '\n'), 21);
    const char* lines[] = {"x", "d", "dx", "f", "fx", "m", "mx", "p", "px", "c-", "?", "1"};
    std::string input, expected = kF84Start;
    for (const char* l : lines) {
        input += std::string(l) + "\n";
        expected += "#" + help;
    }
    const auto r = Run(input + "q\n");
    EXPECT_EQ(r.out, expected + "#");
    EXPECT_EQ(r.status, 0);
}

TEST_F(F84, QuittingAndTheEndOfInput) {
    struct Case {
        const char* input;
        const char* shown;  // after the start-up lines
    } cases[] = {
        {"q\n", "#"},
        {"exit\n", "#"},
        {"Quit\n", "#"},
        {"e\n", "#"},
        {" E  x\n", "#"},
        {"mp\nq\nq\n", "#ProgramMode.\n!RunMode.\n#"},
        {"mp\nmr\nq\n", "#ProgramMode.\n!RunMode.\n#"},
        {"mp\npr\nq\nq\n", "#ProgramMode.\n!!RunMode.\n#"},  // a chip read keeps the mode flag
        {"", "#\n"},                    // end of input at the prompt: a line end, status 0
        {"mp\n", "#ProgramMode.\n!\n"},  // also in program mode
        {"\n  \nq", "###"},              // a last line without its line end still counts
    };
    for (const auto& c : cases) {
        const auto r = Run(c.input, {}, Sim("16F84A", "trace=" + dir.File("t")));
        EXPECT_EQ(r.out, kF84Start + c.shown) << c.input;
        EXPECT_EQ(r.status, 0) << c.input;
        // Every ending leaves the chip running.
        const std::string trace = dir.Read("t");
        EXPECT_EQ(trace.substr(trace.size() - 3), "03\n") << c.input;  // logical 03, mask 0
    }
}

TEST_F(F84, LinesLongerThan99CharactersAreRefusedWhole) {
    const std::string refused = "Line too long: 99 characters at most. Not run.\n#";
    struct Case {
        std::string line;
        std::string shown;  // after the first prompt
    } cases[] = {
        {std::string(98, ' ') + "q", ""},                   // 99 characters: runs
        {std::string(98, ' ') + "q\r", ""},                 // and with a CR LF end
        {std::string(98, ' ') + "xq", refused},             // cut, it would quit
        {"fw" + std::string(120, 'a'), refused},            // a cut name would be saved
        {">touch made #" + std::string(100, 'x'), refused},  // a cut shell command would run
    };
    for (const auto& c : cases) {
        const auto r = Run(c.line + "\nq\n");
        EXPECT_EQ(r.out, kF84Start + "#" + c.shown) << c.line;
        EXPECT_EQ(r.status, 0);
    }
    EXPECT_FALSE(dir.Exists("made"));
    EXPECT_FALSE(dir.Exists(std::string(97, 'a') + ".obj"));
}

TEST_F(F84, StartUpOptions) {
    struct Case {
        std::vector<std::string> args;
        std::string sim;
        std::string shown;
        int status;
    } cases[] = {
        {{}, "port=278,drivers=plain", "Port = 0278h\n#", 0},
        {{}, "port=3bc", "Port = 03bch\n#", 0},
        {{"/3bc"}, "", "Port = 03bch\n#", 0},  // taken as given, board or not
        {{"/x"}, "", kPort378 + "#", 0},       // no digits: searched
        {{"/123"}, "", kPort378 + "#", 0},     // not a writer address: searched
        {{"/n", "/3bc"}, "", "Port = 03bch\n#", 0},
        {{}, "port=none", "Port = ffffh\n" + kNotFound, 1},
        {{}, "model=ef,port=none", "Port = 0040h\n#", 0},  // PC-98: taken without a handshake
    };
    for (const auto& c : cases) {
        const auto r = Run("q\n", c.args, Sim("16F84A", c.sim));
        std::string expected = kF84Banner + c.shown;
        if (!c.args.empty() && (c.args[0] == "/n")) expected = "0000\n" + expected;
        EXPECT_EQ(r.out, expected) << c.sim;
        EXPECT_EQ(r.status, c.status) << c.sim;
    }
}

TEST_F(F84, UnusableWriterSettingEndsWithStatus2) {
    const auto r = Run("q\n", {}, "ZORVIK_WRITER=parallel-port-of-mars");
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err, "");
    EXPECT_EQ(r.status, 2);
}

TEST_F(F84, PresetAddressTouchesNoPortBeforeTheFirstCommand) {
    const auto r = Run("q\n", {"/378"}, Sim("16F84A", "trace=" + dir.File("t")));
    EXPECT_EQ(r.out, kF84Start + "#");
    // No handshake: the sense input is never read and the probe's logical 00 never written.
    const std::string trace = dir.Read("t");
    EXPECT_EQ(trace.find(" 0379 "), std::string::npos) << trace;
    EXPECT_EQ(trace.find("W 0378 00"), std::string::npos) << trace;
}

TEST_F(F84, BatchMode) {
    dir.Write("prog.obj", Record(0, {0x2805, 0x0000}) + Record(0x2007, {0x3FF1}) +
                              Record(0x2100, {0x0042}));
    const std::string state = "state=" + dir.File("chip.hex");
    struct Case {
        std::vector<std::string> args;
        std::string sim;
        std::string out;
        int status;
    } cases[] = {
        {{"prog"}, state, "FileName> prog.obj ... done.\n" + std::string(52, '.') + " done.\n", 1},
        {{"/3bc", "prog.obj", "other"}, "port=3bc," + state,
         "FileName> prog.obj ... done.\n" + std::string(52, '.') + " done.\n", 1},
        // Each failure its own status.
        {{"prog"}, "port=none", "FileName> prog.obj ... done.\n" + kNotFound, 4},
        {{"missing"}, "", "FileName> missing.obj\n Does not found.\n", 3},
        {{"prog.txt"}, "", "Check File name.\n", 3},
    };
    for (const auto& c : cases) {
        std::remove(dir.File("chip.hex").c_str());
        const auto r = Run("", c.args, Sim("16F84A", c.sim));
        EXPECT_EQ(r.out, c.out) << c.args[0];
        EXPECT_EQ(r.status, c.status) << c.args[0];
        if (c.sim.find("state") != std::string::npos) {
            const auto chip = ParseHex(dir.Read("chip.hex"));
            EXPECT_EQ(chip.words.at(0), 0x2805);
            EXPECT_EQ(chip.words.at(1), 0x0000);
            EXPECT_EQ(chip.words.at(2), 0x3FFF);
            EXPECT_EQ(chip.words.at(0x2007), 0x3FF1);
            EXPECT_EQ(chip.words.at(0x2100), 0x42);
            EXPECT_EQ(chip.words.at(0x2101), 0xFF);
        }
    }
}

TEST_F(F84, LoadingNames) {
    dir.Write("prog.obj", Record(0, {0x1111}));
    dir.Write("prog.HEX", Record(0, {0x2222}));
    dir.Write("prog.Obj", Record(0, {0x3333}));
    ::mkdir(dir.File("d.obj").c_str(), 0755);
    const auto r = Run("fr prog\nfw a\nfrprog.HEX\nfw b\nfrprog.Obj\nfrnone\nfrd.obj\nfw c\nq\n");
    EXPECT_EQ(r.out, kF84Start + "#FileName> prog.obj ... done.\n#FileName> a\n... done.\n" +
                         "#FileName> prog.HEX ... done.\n#FileName> b\n... done.\n" +
                         "#Check File name.\n" +
                         "#FileName> none.obj\n Does not found.\n" +
                         "#FileName> d.obj\n Does not found.\n#FileName> c\n... done.\n#");
    EXPECT_EQ(ParseHex(dir.Read("a.obj")).words.at(0), 0x1111);
    // A refused or failed load leaves the buffers as they were.
    EXPECT_EQ(ParseHex(dir.Read("b.obj")).words.at(0), 0x2222);
    EXPECT_EQ(ParseHex(dir.Read("c.obj")).words.at(0), 0x2222);
}

TEST_F(F84, SavingWritesThe137Records) {
    dir.Write("in.obj", Record(0, {0x0000, 0x1234}) + Record(0x3FF, {0x2BCD}) +
                            Record(0x2000, {1, 2, 3, 4}) + Record(0x2007, {0x3FF1}) +
                            Record(0x2100, {0x12, 0x34}) + Record(0x213F, {0xAB}));
    const auto r = Run("frin\nfw out\nfw fresh.hex\nq\n");
    EXPECT_EQ(r.out, kF84Start + "#FileName> in.obj ... done.\n#FileName> out\n... done.\n" +
                         "#FileName> fresh.hex\n... done.\n#");
    EXPECT_EQ(dir.Read("out.obj"), Golden("save-after-load.obj"));
    EXPECT_EQ(dir.Read("fresh.obj"), Golden("save-after-load.obj"));
    EXPECT_FALSE(dir.Exists("fresh.hex"));
}

TEST_F(F84, SavingRightAfterStartUpKeepsTheStartUpDataWords) {
    const auto r = Run("fw boot\nq\n");
    const std::string text = dir.Read("boot.obj");
    EXPECT_NE(text.find(":10420000FF3FFF3FFF3FFF3FFF3FFF3FFF3FFF3FBE\r\n"), std::string::npos) << text;
    const auto parsed = ParseHex(text);
    EXPECT_EQ(parsed.records, 137);
    EXPECT_EQ(parsed.malformed, 0);
}

TEST_F(F84, OverwriteQuestion) {
    dir.Write("old.obj", "keep\r\n");
    const std::string question = "'old.obj' already exists. Overwrite. (Y/N).\n";
    auto r = Run("fw old.hex\nn\nfwold\nx\nq\n");
    EXPECT_EQ(r.out, kF84Start + "#FileName> old.hex\n" + question + " ... Canceled .\n#" +
                         "#FileName> old\n" + question + " ... Canceled .\n##");
    EXPECT_EQ(dir.Read("old.obj"), "keep\r\n");

    ::chmod(dir.File("old.obj").c_str(), 0640);
    r = Run("fw old\nY\nq\n");
    EXPECT_EQ(r.out, kF84Start + "#FileName> old\n" + question + "... done.\n##");
    EXPECT_EQ(ParseHex(dir.Read("old.obj")).records, 137);
    struct stat st{};
    ::stat(dir.File("old.obj").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);  // a replaced file keeps its permissions
}

TEST_F(F84, SaveThatCannotBeWrittenLeavesNothing) {
    const auto r = Run("fw nodir/x\nq\n");
    EXPECT_EQ(r.out, kF84Start + "#FileName> nodir/x\n'nodir/x.obj' cannot be written.\n#");
    EXPECT_EQ(r.status, 0);
}

TEST_F(F84, WordAboveFourteenBitsStopsItsRecordWellFormed) {
    // Word 2 reads 0x4000 from the file: the first record ends before it.
    dir.Write("big.obj", Record(0, {0x0001, 0x0002, 0x4000, 0x0004}) + Record(0x10, {0xFFFF}));
    const auto r = Run("frbig\nfwout\nq\n");
    EXPECT_EQ(r.out, kF84Start + "#FileName> big.obj ... done.\n#FileName> out\n" +
                         "Emagency STOP!!\nEmagency STOP!!\n... done.\n#");
    const std::string text = dir.Read("out.obj");
    const auto parsed = ParseHex(text);
    EXPECT_EQ(parsed.records, 137);
    EXPECT_EQ(parsed.malformed, 0) << text.substr(0, 200);
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), Record(0, {0x0001, 0x0002}));
    EXPECT_EQ(parsed.words.count(2), 0u);
    EXPECT_EQ(parsed.words.count(0x10), 0u);
    EXPECT_EQ(parsed.words.at(8), 0x3FFF);
}

TEST_F(F84, ProgressShowsRetriesAndErrors) {
    dir.Write("p.obj", Record(5, {0x1234}) + Record(0x2100, {0x12}));
    struct Case {
        const char* sim;
        std::string progress;
    } cases[] = {
        // Word 5 right at its second cycle: "1" for the block of words 1 to 20.
        {"stubborn=5:2", ".1" + std::string(50, '.') + " done.\n"},
        // Word 5 never right: its block's character, the error, then the configuration and
        // " done."; no more progress.
        {"stubborn=5:0", ".9\nERR> Please check a writer.(Pmem)\n done.\n"},
        // Data byte 0 never right: ten attempts enter the first character.
        {"stubborn=2100:0", "\nERR2> Please check a writer.(Emem)\n8" + std::string(51, '.') + " done.\n"},
    };
    for (const auto& c : cases) {
        const auto r = Run("frp\npw\nq\n", {}, Sim("16F84A", c.sim));
        EXPECT_EQ(r.out, kF84Start + "#FileName> p.obj ... done.\n#" + c.progress + "#") << c.sim;
    }
}

TEST_F(F84, SingleCommandsByHand) {
    // Typed one by one, as a user would: each programming cycle has finished before the next
    // line comes.
    const std::string input =
        "mp\nwp1234\nrp\ni\nc2\nw3a5\nc8\nRp\nW\nwd 7f\nrd\nwp\nc4\nr\nwx\nrxy\nWg\ni\nwd\nrd\n"
        // Bulk erase of data memory by hand: its command is 11, typed as the letter b.
        "cb\nc8\nrd\nq\nq\n";
    const auto r = Run(input, {}, Sim("16F84A", "state=" + dir.File("chip.hex")), 60);
    EXPECT_EQ(r.out, kF84Start + "#ProgramMode.\n!1234\n! 1234\n!!!03a5\n!! 03a5\n!\a!7f\n! 7f\n" +
                         "!007f\n!! 007f\n!\a!!\a!!7f\n! 7f\n!!! ff\n!RunMode.\n#");
    const auto chip = ParseHex(dir.Read("chip.hex"));
    EXPECT_EQ(chip.words.at(0), 0x1234);
    EXPECT_EQ(chip.words.at(1), 0x03A5);
    EXPECT_EQ(chip.words.at(2), 0x3FFF);
    EXPECT_EQ(chip.words.at(3), 0x007F);
    EXPECT_EQ(chip.words.at(0x2100 + 3), 0xFF);  // programmed, then bulk-erased
}

TEST_F(F84, DumpsReadTheChip) {
    dir.Write("chip.hex", Record(0, {0x1111, 0x2222}) + Record(0x2007, {0x3FF1}) +
                              Record(0x2100, {0x55, 0x66}));
    const auto r = Run("dc\ndp0-9\ndd\ndc\nq\n", {}, Sim("16F84A", "state=" + dir.File("chip.hex")));
    const auto chip = ParseHex(dir.Read("chip.hex"));
    std::string dc = "\n0000: ";
    for (unsigned a = 0x2000; a < 0x2008; ++a) dc += Hex4(chip.words.at(a)) + " ";
    std::string dd;
    for (int i = 0; i < 64; ++i) dd += (i % 8 ? "" : "\n" + Hex4(i) + ": ") + std::string(i == 0 ? "55" : i == 1 ? "66" : "ff") + " ";
    // "dc" alone shows the buffer as start-up left it; after a chip read, the chip's words.
    EXPECT_EQ(r.out, kF84Start + "#\n0000: 3fff 3fff 3fff 3fff 3fff 3fff 3fff 3fff \n" +
                         "#\n0000: 1111 2222 3fff 3fff 3fff 3fff 3fff 3fff \n0008: 3fff 3fff \n" +
                         "#" + dd + "\n#" + dc + "\n#");
    EXPECT_EQ(chip.words.at(0x2007), 0x3FF1);
}

TEST_F(F84, InitializeErasesAProtectedChip) {
    dir.Write("chip.hex", Record(0, {0x1111, 0x2222}) + Record(0x2100, {0x55}));
    const auto r = Run("pi\ndp0-1\nq\n", {}, Sim("16F84A", "protect,state=" + dir.File("chip.hex")));
    EXPECT_EQ(r.out, kF84Start + "##\n0000: 3fff 3fff \n#");
    const auto chip = ParseHex(dir.Read("chip.hex"));
    EXPECT_EQ(chip.words.at(0), 0x3FFF);
    EXPECT_EQ(chip.words.at(0x2100), 0xFF);
    EXPECT_EQ(chip.words.at(0x2007), 0x3FFF);
}

TEST_F(F84, InterpreterAndDirectories) {
    ::mkdir(dir.File("sub").c_str(), 0755);
    dir.Write("sub/marker", "");
    // Typed slowly: the interactive interpreter must read only its own two lines.
    const auto r = Run("cd\ncd sub\ncdsub\n>pwd\nDIR\n>\necho inner\nexit\n>  \nq\n", {},
                       Sim("16F84A"), 300);
    const std::string bell = "\a" + dir.Path() + "\n";
    EXPECT_EQ(r.out, kF84Start + "#" + bell + "#" + bell + "##" + dir.Path() + "/sub\n#marker\n#" +
                         "inner\n##");
    EXPECT_EQ(r.status, 0);
}

#ifdef ZORVIK_TEST_GPASM
TEST_F(F84, GpasmProgramRoundTripsThroughTheChip) {
    dir.Write("prog.asm",
              "    list p=16f84a\n"
              "    __config 0x3FF1\n"
              "    __idlocs 0x1234\n"
              "    org 0\n"
              "    goto start\n"
              "    org 4\n"
              "start:\n"
              "    bsf 3,5\n"
              "    clrf 6\n"
              "    bcf 3,5\n"
              "loop:\n"
              "    movlw 0x55\n"
              "    movwf 6\n"
              "    goto loop\n"
              "    org 0x3FF\n"
              "    retlw 0x7E\n"
              "    org 0x2100\n"
              "    de 1, 2, 0x80, 0xFF\n"
              "    end\n");
    RunOptions as;
    as.cwd = dir.Path();
    as.args = {"-a", "inhx8m", "-o", "prog.hex", "prog.asm"};
    const auto a = RunPiped(ZORVIK_TEST_GPASM, as);
    ASSERT_EQ(a.status, 0) << a.out << a.err;
    const auto assembled = ParseHex(dir.Read("prog.hex"));
    ASSERT_GT(assembled.words.size(), 10u);

    const auto r = Run("frprog.hex\npw\nfwloaded\npr\nfw back\nq\n", {},
                       Sim("16F84A", "state=" + dir.File("chip.hex")));
    ASSERT_EQ(r.status, 0) << r.out;
    const auto loaded = ParseHex(dir.Read("loaded.obj"));
    const auto back = ParseHex(dir.Read("back.obj"));
    const auto chip = ParseHex(dir.Read("chip.hex"));
    for (const auto& [address, word] : assembled.words) {
        EXPECT_EQ(loaded.words.at(address), word) << std::hex << address;
        EXPECT_EQ(back.words.at(address), word) << std::hex << address;
        EXPECT_EQ(chip.words.at(address), word) << std::hex << address;
    }
}
#endif

// What needs a terminal: the idle toggle and the key read without echo.
TEST(Terminal, IdleToggleRunsOnlyInRunMode) {
    TempDir dir;
    RunOptions o;
    o.env = {Sim("16F84A", "trace=" + dir.File("t"))};
    Terminal t(RomWriterPath("f84"), o);
    ASSERT_TRUE(t.WaitFor("#"));
    std::this_thread::sleep_for(1200ms);
    t.Type("mp\n");
    ASSERT_TRUE(t.WaitFor("!"));
    std::this_thread::sleep_for(1200ms);
    t.Type("mr\n");
    ASSERT_TRUE(t.WaitFor("RunMode."));
    std::this_thread::sleep_for(700ms);
    t.Type("q\n");
    EXPECT_EQ(t.Finish(), 0);

    // The trace as "R|W value" of the data register, and the toggles between the mode writes.
    std::istringstream trace(dir.Read("t"));
    std::string line;
    std::vector<std::pair<char, unsigned>> accesses;
    while (std::getline(trace, line)) {
        unsigned long long time = 0;
        char kind = 0;
        unsigned port = 0, value = 0;
        if (std::sscanf(line.c_str(), "%llu %c %x %x", &time, &kind, &port, &value) == 4 && port == 0x378)
            accesses.push_back({kind, value});
    }
    // PolarityMask 0: the logical bytes 13, 0B, 03 reach the port as they are.
    auto programEntry = std::find_if(accesses.begin(), accesses.end(),
                                     [](const auto& a) { return a.first == 'W' && a.second == 0x13; });
    ASSERT_NE(programEntry, accesses.end());
    int togglesBefore = 0;
    for (auto it = accesses.begin(); it != programEntry; ++it) {
        if (it->first == 'R') {
            ASSERT_TRUE(it + 1 != programEntry && (it + 1)->first == 'W');
            EXPECT_EQ((it + 1)->second, it->second ^ 3u);
            ++togglesBefore;
        }
    }
    EXPECT_GE(togglesBefore, 2);
    // In program mode nothing at all until "mr".
    ASSERT_TRUE(programEntry + 2 < accesses.end());
    EXPECT_EQ((programEntry + 1)->second, 0x0Bu);
    EXPECT_EQ((programEntry + 2)->first, 'W');
    EXPECT_EQ((programEntry + 2)->second, 0x03u);  // "mr"
    int togglesAfter = 0;
    for (auto it = programEntry + 3; it != accesses.end(); ++it) togglesAfter += it->first == 'R';
    EXPECT_GE(togglesAfter, 1);
}

TEST(Terminal, OverwriteKeyIsReadAloneWithoutEcho) {
    TempDir dir;
    dir.Write("old.obj", "keep\r\n");
    RunOptions o;
    o.cwd = dir.Path();
    o.env = {Sim("16F84A")};
    Terminal t(RomWriterPath("f84"), o);
    ASSERT_TRUE(t.WaitFor("#"));
    t.Type("fw old\n");
    ASSERT_TRUE(t.WaitFor("(Y/N).\r\n"));
    const std::size_t asked = t.Output().size();
    t.Type("y");  // no Enter: the key alone answers
    // Up to the next prompt, so a busy machine cannot cut the output between the two.
    ASSERT_TRUE(t.WaitFor("... done.\r\n#"));
    EXPECT_EQ(t.Output().substr(asked), "... done.\r\n#");
    t.Type("q\n");
    EXPECT_EQ(t.Finish(), 0);
    EXPECT_EQ(ParseHex(dir.Read("old.obj")).records, 137);
}

}  // namespace
}  // namespace zorvik::test
