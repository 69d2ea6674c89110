// The state file, the trace and the stats line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

#include "sim/HexState.h"
#include "tests/sim/Rig.h"

namespace zorvik::test {
namespace {

namespace fs = std::filesystem;

unsigned ReadUmask() {
    const mode_t old = ::umask(022);  // a single-threaded test: safe to look this way
    ::umask(old);
    return old;
}

std::string Slurp(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(State, HexHoldsTheWholeChip) {
    sim::Clock clock(true, false);
    sim::Chip chip(*sim::FindPart("16F84A"), clock);
    chip.SetProgramWord(0, 0x2812);
    chip.SetProgramWord(0x3FF, 0x0001);
    chip.SetConfigWord(0, 0x0004);
    chip.SetConfigWord(7, 0x3FF1);
    chip.SetDataByte(0x3F, 0x5A);
    const std::string hex = sim::ChipToHex(chip);
    EXPECT_EQ(hex.substr(0, 45), ":100000001228FF3FFF3FFF3FFF3FFF3FFF3FFF3F04\r\n");
    EXPECT_NE(hex.find(":10400000040"), std::string::npos);
    EXPECT_NE(hex.find(":1042700"), std::string::npos);  // data bytes 0x38..0x3F
    EXPECT_EQ(hex.substr(hex.size() - 13), ":00000001FF\r\n");
    // 128 + 1 + 8 data records and the end record.
    EXPECT_EQ(std::count(hex.begin(), hex.end(), '\n'), 138);

    sim::Chip copy(*sim::FindPart("16F84A"), clock);
    std::string error;
    ASSERT_TRUE(sim::ChipFromHex(copy, hex, error)) << error;
    EXPECT_EQ(sim::ChipToHex(copy), hex);
    EXPECT_EQ(copy.DataByte(0x3F), 0x5A);
    EXPECT_EQ(copy.ConfigWord(7), 0x3FF1);
}

TEST(State, MalformedRecordsAreRefused) {
    sim::Clock clock(true, false);
    sim::Chip chip(*sim::FindPart("16F84A"), clock);
    for (const char* text : {":0200000012283F\n",    // wrong checksum
                             ":02000000122882\n",    // too short for its count... checksum
                             "junk\n", ":020000041228xx\n", ":02000002000000FC\n"}) {
        std::string error;
        EXPECT_FALSE(sim::ChipFromHex(chip, text, error)) << text;
        EXPECT_NE(error.find("line 1"), std::string::npos);
    }
}

TEST(State, SavedOnLeavingProgrammingModeAndAtTheEndLoadedAtStart) {
    TempDir dir;
    sim::Options o = Exact();
    o.stateFile = dir.File("chip.hex");
    {
        Rig rig(o);
        EXPECT_FALSE(fs::exists(o.stateFile));  // a fresh chip until something happens
        rig.Enter();
        rig.Program(0x0AAA);
        rig.Run();
        ASSERT_TRUE(fs::exists(o.stateFile));
        EXPECT_EQ(Slurp(o.stateFile).substr(0, 13), ":10000000AA0A");
        rig.Enter();
        rig.Inc();
        rig.Program(0x0BBB);
        // Still in programming mode when the session ends: saved at the end.
    }
    Rig again(o);
    EXPECT_EQ(again.chip().ProgramWord(0), 0x0AAA);
    EXPECT_EQ(again.chip().ProgramWord(1), 0x0BBB);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

// The state file is replaced through a scratch file of the simulator's own making: a link
// planted at any name beside it is never written through, the file keeps its permissions, and
// a new one gets 0666 less the umask.
TEST(State, SavedThroughAPrivateScratchFileKeepingThePermissions) {
    TempDir dir;
    const std::string victim = dir.File("victim");
    std::ofstream(victim) << "precious\n";
    sim::Options o = Exact();
    o.stateFile = dir.File("chip.hex");
    for (const char* planted : {"chip.hex.tmp", "chip.hex.XXXXXX", "chip.hex~"})
        fs::create_symlink(victim, dir.File(planted));
    {
        Rig rig(o);
        rig.Enter();
        rig.Program(0x0AAA);
        rig.Run();
    }
    EXPECT_EQ(Slurp(victim), "precious\n");
    const auto mask = static_cast<fs::perms>(0666 & ~ReadUmask());
    EXPECT_EQ(fs::status(o.stateFile).permissions(), mask);

    for (auto mode : {fs::perms::owner_read | fs::perms::owner_write,
                      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read}) {
        fs::permissions(o.stateFile, mode);
        {
            Rig rig(o);
            rig.Enter();
            rig.Inc();
            rig.Program(0x0BBB);
            rig.Run();
        }
        EXPECT_EQ(fs::status(o.stateFile).permissions(), mode);
        EXPECT_EQ(Slurp(o.stateFile).substr(0, 17), ":10000000AA0ABB0B");
    }
    // Nothing left beside it but the planted links and their target.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 5);
}

TEST(State, BadStateFileFailsTheStartWithOneLine) {
    TempDir dir;
    const std::string file = dir.File("chip.hex");
    std::ofstream(file) << ":10000000ZZ\n";
    std::string error;
    EXPECT_FALSE(MakeSimPortIo("state=" + file, error));
    EXPECT_NE(error.find(file), std::string::npos);
    EXPECT_EQ(error.find('\n'), std::string::npos);
    EXPECT_EQ(Slurp(file), ":10000000ZZ\n");  // left as it was
}

TEST(State, TraceAndStats) {
    TempDir dir;
    sim::Options o = Exact();
    o.traceFile = dir.File("trace.txt");
    o.stats = true;
    testing::internal::CaptureStderr();
    {
        Rig rig(o);
        rig.Enter();
        rig.Program(0x0001);
        rig.link.ReadSense();
        rig.board().In(0x3BD);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    // 3 + 12 + 32 + 12 writes; 10 ms waited.
    EXPECT_EQ(err, "sim: device_ms=10 writes=59 reads=2 cycles=1 contention=0\n");
    const std::string trace = Slurp(o.traceFile);
    EXPECT_EQ(trace.substr(0, 36), "0 W 0378 03\n1 W 0378 13\n2 W 0378 0b\n");
    EXPECT_NE(trace.find("58 W 0378 0b\n10059 R 0379 ff\n10060 R 03bd ff\n"), std::string::npos);
}

TEST(State, UnwritableTraceFailsTheStartAndLeavesTheStateAlone) {
    TempDir dir;
    const std::string file = dir.File("chip.hex");
    std::ofstream(file) << ":020000003412B8\n";
    std::string error;
    EXPECT_FALSE(MakeSimPortIo("state=" + file + ",trace=/nonexistent-dir/t.txt", error));
    EXPECT_NE(error.find("/nonexistent-dir/t.txt"), std::string::npos);
    EXPECT_EQ(Slurp(file), ":020000003412B8\n");
}

}  // namespace
}  // namespace zorvik::test
