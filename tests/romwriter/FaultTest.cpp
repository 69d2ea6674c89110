// The console writer against a simulated writer that goes wrong: the board pulled at many points
// of a write, a read and an erase; locations that verify only after N programming cycles; a sense
// input stuck at either level; a code-protected chip; an empty socket. Every run must end, say
// what the chip went through, and leave the chip as the traffic that reached it leaves it: the
// chip's state file is checked, not only the output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

#include <unistd.h>

#include "Hex.h"
#include "Run.h"
#include "tests/common/LosingPortIo.h"

namespace zorvik::test {
namespace {

const std::string kStart = "Zorvik ROM Writer. (PIC16F84)\nPort = 0378h\n";
const std::string kNotFound =
    "Zorvik ROM Writer. (PIC16F84)\nPort = ffffh\n\n\tROM writer not found on any parallel port.\n\n";
const std::string kLoaded = "#FileName> p.obj ... done.\n#";
const std::string kErr2 = "\nERR2> Please check a writer.(Emem)\n";
const std::string kErr = "\nERR> Please check a writer.(Pmem)\n";
const std::string kErr3 = "\nERR3> Please check a writer.(Conf)\n";
const std::string kErr4 = "\nERR4> Please check a writer.(ID)\n";
const std::string kErr6 = "\nERR6> Please check a writer.(Lost)\n";
const std::string kErr6Silent = "\nERR6> Please check a writer.(No answer)\n";
const std::string kErr7 = "\nERR7> Check a device.(Code protected: erase it with pi)\n";

// The three memories of a 16F84A as the state file holds them.
struct Memories {
    std::vector<std::uint16_t> program = std::vector<std::uint16_t>(1024, 0x3FFF);
    std::vector<std::uint16_t> data = std::vector<std::uint16_t>(64, 0xFF);
    // 0x2006 is the device ID, which no write changes.
    std::vector<std::uint16_t> config = {0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF, 0x0560, 0x3FFF};
    bool operator==(const Memories&) const = default;
};

std::string ToHex(const Memories& m) {
    std::string text;
    for (unsigned a = 0; a < 1024; a += 8)
        text += Record(a, {m.program.begin() + a, m.program.begin() + a + 8});
    text += Record(0x2000, m.config);
    for (unsigned a = 0; a < 64; a += 8) text += Record(0x2100 + a, {m.data.begin() + a, m.data.begin() + a + 8});
    return text;
}

Memories FromHex(const std::string& text) {
    const ParsedHex parsed = ParseHex(text);
    EXPECT_EQ(parsed.malformed, 0);
    Memories m;
    auto take = [&](unsigned address, std::uint16_t& word) {
        const auto it = parsed.words.find(address);
        EXPECT_NE(it, parsed.words.end()) << std::hex << address;
        if (it != parsed.words.end()) word = it->second;
    };
    for (unsigned a = 0; a < 1024; ++a) take(a, m.program[a]);
    for (unsigned a = 0; a < 8; ++a) take(0x2000 + a, m.config[a]);
    for (unsigned a = 0; a < 64; ++a) take(0x2100 + a, m.data[a]);
    return m;
}

// What the chip held before: every location differs from what the file below wants, and no
// word of either is 0 or 0x3FFF, so that a board that reads all 0s or all 1s matches nothing.
Memories OldChip() {
    Memories m;
    for (unsigned a = 0; a < 1024; ++a) m.program[a] = static_cast<std::uint16_t>(0x1000 + a);
    for (unsigned a = 0; a < 64; ++a) m.data[a] = static_cast<std::uint16_t>(0x40 + a);
    for (unsigned a = 0; a < 4; ++a) m.config[a] = static_cast<std::uint16_t>(0x0100 + a);
    return m;
}

Memories NewFile() {
    Memories m;
    for (unsigned a = 0; a < 1024; ++a) m.program[a] = static_cast<std::uint16_t>(0x2000 + a);
    for (unsigned a = 0; a < 64; ++a) m.data[a] = static_cast<std::uint16_t>(0x80 + a);
    for (unsigned a = 0; a < 4; ++a) m.config[a] = static_cast<std::uint16_t>(0x0200 + a);
    return m;
}

long long Count(const std::string& text, const std::string& key) {
    const auto at = text.find(key);
    return at == std::string::npos ? -1 : std::atoll(text.c_str() + at + key.size());
}

class ConsoleFaults : public ::testing::Test {
protected:
    void SetUp() override {
        dir.Write("chip.hex", ToHex(OldChip()));
        dir.Write("p.obj", ToHex(NewFile()));
    }
    RunResult Run(const std::string& input, const std::string& faults,
                  std::vector<std::string> args = {}) {
        RunOptions o;
        o.input = input;
        o.args = std::move(args);
        o.cwd = dir.Path();
        o.env = {"ZORVIK_WRITER=sim,chip=16F84A,clock=virtual,state=" + dir.File("chip.hex") +
                 (faults.empty() ? "" : "," + faults)};
        return RunPiped(RomWriterPath("f84"), o);
    }
    Memories Chip() const { return FromHex(dir.Read("chip.hex")); }

    // Board writes, counted from the start, in the trace of a run: all of them, and where each
    // programming-mode entry (its first byte, logical 0x13, the port sees as it is) stands. The
    // prompt may toggle the port once or twice before a piped line arrives, so positions are
    // taken from the run itself.
    std::pair<long long, std::vector<long long>> TraceWrites() const {
        std::istringstream trace(dir.Read("trace"));
        std::string line;
        long long writes = 0;
        std::vector<long long> entries;
        while (std::getline(trace, line)) {
            unsigned long long time = 0;
            char kind = 0;
            unsigned port = 0, value = 0;
            if (std::sscanf(line.c_str(), "%llu %c %x %x", &time, &kind, &port, &value) != 4) continue;
            if (kind != 'W' || port != 0x378) continue;
            ++writes;
            if (value == 0x13) entries.push_back(writes);
        }
        return {writes, entries};
    }
    // The same for a clean run of `input`.
    std::pair<long long, std::vector<long long>> Traffic(const std::string& input) {
        const auto r = Run(input, "stats,trace=" + dir.File("trace"));
        dir.Write("chip.hex", ToHex(OldChip()));
        const auto traffic = TraceWrites();
        EXPECT_EQ(traffic.first, Count(r.err, "writes="));
        return traffic;
    }
    TempDir dir;
};

// Points around and between the programming-mode entries, and at the end of the traffic.
std::set<long long> CutPoints(long long total, const std::vector<long long>& entries, int spread) {
    std::set<long long> points = {0, 1, 2, 3, total - 1, total, total + 1};
    long long from = 2;
    for (long long e : entries) {
        for (long long p = e - 2; p <= e + 3; ++p) points.insert(p);
        for (int k = 1; k < spread; ++k) points.insert(from + (e - from) * k / spread);
        from = e;
    }
    for (int k = 1; k < spread; ++k) points.insert(from + (total - from) * k / spread);
    // The configuration locations come last, in the final thousand writes.
    for (long long back : {5, 60, 200, 450, 700, 950}) points.insert(total - back);
    return points;
}

TEST_F(ConsoleFaults, BoardPulledDuringAWrite) {
    const auto [total, entries] = Traffic("frp\npw\nq\n");
    // The device ID, data memory, then program memory and configuration.
    ASSERT_EQ(entries.size(), 3u);
    const Memories old = OldChip(), want = NewFile();
    // Whatever failed to verify before the board went says so; then the lost writer, never " done.".
    const std::regex form("(\nERR2> Please check a writer\\.\\(Emem\\)\n)?[.1-9AB]*"
                          "(\nERR> Please check a writer\\.\\(Pmem\\)\n)?"
                          "(\nERR4> Please check a writer\\.\\(ID\\)\n)?"
                          "(\nERR3> Please check a writer\\.\\(Conf\\)\n)?"
                          "\nERR6> Please check a writer\\.\\(Lost\\)\n#");
    for (long long n : CutPoints(total, entries, 30)) {
        SCOPED_TRACE("vanish=" + std::to_string(n));
        dir.Write("chip.hex", ToHex(old));
        const auto r = Run("frp\npw\nq\n", "vanish=" + std::to_string(n));
        const Memories chip = Chip();
        if (r.status == 1) {
            // Gone before the probe could see it.
            EXPECT_EQ(r.out, kNotFound);
            EXPECT_EQ(chip, old);
            continue;
        }
        ASSERT_EQ(r.status, 0) << r.out;
        ASSERT_EQ(r.out.substr(0, kStart.size() + kLoaded.size()), kStart + kLoaded);
        const std::string pw = r.out.substr(kStart.size() + kLoaded.size());
        if (pw.find("ERR6>") == std::string::npos) {
            // Only a board that went after the last write of "pw" leaves it done.
            EXPECT_EQ(pw, std::string(52, '.') + " done.\n#");
            EXPECT_EQ(chip, want);
            continue;
        }
        EXPECT_TRUE(std::regex_match(pw, form)) << pw;
        const bool err2 = pw.find("ERR2>") != std::string::npos;
        const bool err = pw.find("ERR>") != std::string::npos;

        // Each memory was written in order and nothing else was touched.
        const int data = ReplacedPrefix(chip.data, old.data, want.data);
        const int program = ReplacedPrefix(chip.program, old.program, want.program);
        const int config = ReplacedPrefix(chip.config, old.config, want.config);
        EXPECT_GE(data, 0);
        EXPECT_GE(program, 0);
        EXPECT_GE(config, 0);
        // Phases follow each other: a memory was only started once the one before was done
        // or given up.
        EXPECT_TRUE(program == 0 || data == 64 || err2);
        EXPECT_TRUE(config == 0 || program == 1024 || err);
    }
}

TEST_F(ConsoleFaults, BoardPulledDuringARead) {
    const std::string input = "pr\nfwread\nq\n";
    const auto [total, entries] = Traffic(input);
    ASSERT_EQ(entries.size(), 2u);  // program memory and configuration, then data memory
    const Memories old = OldChip();
    for (long long n : CutPoints(total, entries, 10)) {
        SCOPED_TRACE("vanish=" + std::to_string(n));
        dir.Write("chip.hex", ToHex(old));
        ::unlink(dir.File("read.obj").c_str());
        const auto r = Run(input, "vanish=" + std::to_string(n));
        EXPECT_EQ(Chip(), old);  // a read never changes the chip
        if (r.status == 1) {
            EXPECT_EQ(r.out, kNotFound);
            continue;
        }
        // The read says the writer was lost, unless it went only after the read; what it brought
        // is what the board gave before it went, then the 0s of a board that reads its data line
        // low.
        const bool lost = r.out.find("ERR6>") != std::string::npos;
        EXPECT_EQ(r.out, kStart + (lost ? "#" + kErr6 + "#" : "##") + "FileName> read\n... done.\n#");
        const Memories got = FromHex(dir.Read("read.obj"));
        if (!lost) {
            EXPECT_EQ(got, old);
            continue;
        }
        // The word being read when the board went may come out half read.
        auto readThenZeros = [](const std::vector<std::uint16_t>& got, const std::vector<std::uint16_t>& held) {
            std::size_t k = 0;
            while (k < got.size() && got[k] == held[k]) ++k;
            return std::all_of(got.begin() + std::min(k + 1, got.size()), got.end(),
                               [](std::uint16_t w) { return w == 0; });
        };
        EXPECT_TRUE(readThenZeros(got.program, old.program));
        EXPECT_TRUE(readThenZeros(got.data, old.data));
    }
}

TEST_F(ConsoleFaults, BoardPulledDuringAnEraseErasesAllOrNothing) {
    // The erase reaches the chip with the last bit of its Begin Programming: the mode pair's 3
    // writes, Load Configuration (12 + 32), seven Increment Address (12 each), commands 1 and 7,
    // Load Data (12 + 32) and Begin Programming (12).
    constexpr long long kEraseWrites = 3 + 44 + 7 * 12 + 2 * 12 + 44 + 12;
    // Writes before the mode pair: the probe's, and any idle toggles; the pair's second byte
    // is the entry.
    auto erasedFrom = [](long long entry) { return entry - 2 + kEraseWrites; };
    const auto [total, entries] = Traffic("pi\nq\n");
    ASSERT_EQ(entries.size(), 1u);
    // Then commands 1 and 7, the presence test's two, run mode, and the quit's run mode.
    ASSERT_EQ(total, erasedFrom(entries[0]) + 2 * 12 + 2 + 1 + 1);
    const Memories old = OldChip();
    const Memories erased;
    for (long long n = 0; n <= total + 1; ++n) {
        SCOPED_TRACE("vanish=" + std::to_string(n));
        dir.Write("chip.hex", ToHex(old));
        const auto r = Run("pi\nq\n", "vanish=" + std::to_string(n) + ",trace=" + dir.File("trace"));
        // Lost before the erase's last write, the quit's run mode being the last of all.
        EXPECT_EQ(r.out, r.status == 1 ? kNotFound : kStart + (n < total - 1 ? "#" + kErr6 + "#" : "##"));
        const auto run = TraceWrites();
        if (r.status == 1) {
            EXPECT_EQ(Chip(), old);
            continue;
        }
        ASSERT_EQ(run.second.size(), 1u);
        EXPECT_EQ(Chip(), n >= erasedFrom(run.second[0]) ? erased : old);
    }
}

// The attempt counts: a location that comes out right only from its N-th programming cycle.
TEST_F(ConsoleFaults, LocationsThatNeedManyCycles) {
    // Words 0 to 9, data byte 0 and ID location 0 to program; the rest of the buffers as a load
    // leaves them.
    Memories file;
    for (unsigned a = 0; a < 10; ++a) file.program[a] = static_cast<std::uint16_t>(0x2000 + a);
    file.data[0] = 0x80;
    file.config[0] = 0x0200;
    dir.Write("p.obj", ToHex(file));
    const Memories old = OldChip();
    const char* chars = "..123456789AB";
    const std::string rest51(51, '.');

    for (unsigned n = 1; n <= 12; ++n) {
        SCOPED_TRACE("N=" + std::to_string(n));
        const unsigned cycles = std::min(n, 10u);  // the chip takes at most ten cycles a location
        const bool stillWrong = n > 10;

        // Program word 5: fails once the counter (1 + cycles) reaches 10, i.e. from 9 cycles on.
        dir.Write("chip.hex", ToHex(old));
        auto r = Run("frp\npw\nq\n", "stubborn=5:" + std::to_string(n));
        Memories want = file;
        if (cycles >= 9) {
            EXPECT_EQ(r.out, kStart + kLoaded + "." + chars[cycles] + kErr + " done.\n#");
            std::copy(old.program.begin() + 6, old.program.end(), want.program.begin() + 6);
        } else {
            EXPECT_EQ(r.out, kStart + kLoaded + "." + chars[cycles] + std::string(50, '.') + " done.\n#");
        }
        if (stillWrong) want.program[5] ^= 1;
        EXPECT_EQ(Chip(), want) << "program word";

        // Data byte 0: fails when ten cycles were spent, even when the tenth made it right.
        // Its count enters the first progress character.
        dir.Write("chip.hex", ToHex(old));
        r = Run("frp\npw\nq\n", "stubborn=2100:" + std::to_string(n));
        want = file;
        const char first = chars[std::max(cycles, 2u) - 1];
        if (cycles == 10) {
            EXPECT_EQ(r.out, kStart + kLoaded + kErr2 + first + rest51 + " done.\n#");
            std::copy(old.data.begin() + 1, old.data.end(), want.data.begin() + 1);
        } else {
            EXPECT_EQ(r.out, kStart + kLoaded + first + rest51 + " done.\n#");
        }
        if (stillWrong) want.data[0] ^= 1;
        EXPECT_EQ(Chip(), want) << "data byte";

        // ID location 0: ten cycles at most; one that still differs then has its own line.
        dir.Write("chip.hex", ToHex(old));
        r = Run("frp\npw\nq\n", "stubborn=2000:" + std::to_string(n));
        EXPECT_EQ(r.out, kStart + kLoaded + "." + rest51 + (stillWrong ? kErr4 : "") + " done.\n#");
        want = file;
        if (stillWrong) want.config[0] ^= 1;
        EXPECT_EQ(Chip(), want) << "ID location";
    }
}

// Words, ID locations, configuration and data all 0: what a writer that is not there, and a
// protected chip, read back everywhere. Such a file is never reported written unless it was.
TEST_F(ConsoleFaults, AnAllZeroFileIsNeverTakenForWrittenByNothing) {
    Memories zero;
    std::fill(zero.program.begin(), zero.program.end(), 0);
    std::fill(zero.data.begin(), zero.data.end(), 0);
    std::fill(zero.config.begin(), zero.config.end(), 0);
    dir.Write("zero.obj", ToHex(zero));
    const std::string loaded = "FileName> zero.obj ... done.\n";
    const Memories old = OldChip();

    // The write that really happens: every location, the device ID apart.
    const auto clean = Run("", "stats", {"zero"});
    ASSERT_EQ(clean.out, loaded + std::string(52, '.') + " done.\n");
    ASSERT_EQ(clean.status, 1);
    Memories written = zero;
    written.config[6] = old.config[6];
    EXPECT_EQ(Chip(), written);
    const long long total = Count(clean.err, "writes=");

    struct Case {
        std::string name;
        std::string faults;
        std::vector<std::string> args;
        std::string last;  // the line that ends the output instead of " done."
        int status;
    };
    std::vector<Case> cases = {
        {"protected", "protect", {}, kErr7, 7},
        // The PC-98 port is taken without a probe.
        {"PC-98 without a board", "model=0x00,port=none", {}, kErr6Silent, 4},
        {"a dead sense line at a given address", "sense=low", {"/378"}, kErr6Silent, 4},
    };
    // Gone in the ID read, in data memory, in program memory, in the configuration, at the
    // presence test at the end and at the last write of all.
    for (long long n : {20LL, 700LL, total / 2, total - 200, total - 3, total - 1})
        cases.push_back({"gone after " + std::to_string(n) + " writes", "vanish=" + std::to_string(n), {}, kErr6, 4});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.Write("chip.hex", ToHex(old));
        std::vector<std::string> args = c.args;
        args.push_back("zero");
        const auto r = Run("", c.faults, args);
        EXPECT_EQ(r.status, c.status);
        ASSERT_EQ(r.out.substr(0, loaded.size()), loaded);
        const std::string pw = r.out.substr(loaded.size());
        ASSERT_GE(pw.size(), c.last.size()) << pw;
        EXPECT_EQ(pw.substr(pw.size() - c.last.size()), c.last);
        EXPECT_TRUE(std::regex_match(pw.substr(0, pw.size() - c.last.size()), std::regex("[.1-9AB]*"))) << pw;
    }
}

// Batch mode says the same and ends with the status of a verification error.
TEST_F(ConsoleFaults, BatchModeReportsAFailedWord) {
    const auto r = Run("", "stubborn=0:0", {"p"});
    EXPECT_EQ(r.out, "FileName> p.obj ... done.\n9" + kErr + " done.\n");
    EXPECT_EQ(r.status, 5);
    Memories want = OldChip();
    want.program[0] = NewFile().program[0] ^ 1;
    want.data = NewFile().data;
    want.config = NewFile().config;
    EXPECT_EQ(Chip(), want);
}

TEST_F(ConsoleFaults, BrokenSenseProtectedChipAndEmptySocket) {
    const Memories old = OldChip();
    Memories protectedOld = old;
    protectedOld.config[7] = 0x000F;  // every CP bit clear
    struct Case {
        const char* name;
        const char* faults;
        std::vector<std::string> args;
        std::string out;
        int status;
        Memories chip;
    } cases[] = {
        // The probe takes neither stuck level for a writer.
        {"sense high", "sense=high", {}, kNotFound, 1, old},
        {"sense low", "sense=low", {}, kNotFound, 1, old},
        {"sense high, batch", "sense=high", {"p"}, "FileName> p.obj ... done.\n" + kNotFound.substr(kNotFound.find("\n\t")), 4, old},
        // A given address is taken without a probe; the writer does not answer before "pw" trusts
        // anything it reads, so nothing is written.
        {"sense high at 378", "sense=high", {"/378"}, kStart + kLoaded + kErr6Silent + "#", 0, old},
        {"sense low at 378", "sense=low", {"/378"}, kStart + kLoaded + kErr6Silent + "#", 0, old},
        // A protected chip reads 0 for what it protects: refused before anything is written.
        {"protected", "protect", {}, kStart + kLoaded + kErr7 + "#", 0, protectedOld},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dir.Write("chip.hex", ToHex(old));
        const auto r = Run("frp\npw\nq\n", c.faults, c.args);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(Chip(), c.chip);
    }
    const Memories file = NewFile();

    // The protected chip takes the file once erased.
    dir.Write("chip.hex", ToHex(old));
    auto r = Run("pi\nfrp\npw\nq\n", "protect");
    EXPECT_EQ(r.out, kStart + "#" + kLoaded + std::string(52, '.') + " done.\n#");
    EXPECT_EQ(Chip(), file);

    // An empty socket: the board answers the probe, the pulled-up data line reads all 1s.
    ::unlink(dir.File("chip.hex").c_str());
    r = Run("frp\npw\npr\ndp0-1\ndd\npi\nq\n", "chip=none");
    std::string dd;
    for (int i = 0; i < 64; i += 8) {
        char line[16];
        std::snprintf(line, sizeof line, "\n%04x: ", i);
        dd += line;
        for (int k = 0; k < 8; ++k) dd += "ff ";
    }
    EXPECT_EQ(r.out, kStart + kLoaded + kErr2 + "9" + kErr + kErr4 + " done.\n##\n0000: 3fff 3fff \n#" + dd + "\n##");
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(dir.Exists("chip.hex"));
}

}  // namespace
}  // namespace zorvik::test
