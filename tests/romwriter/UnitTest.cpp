// The pieces of the console writer that need no chip: the "dp" range, file-name completion, and
// the port traffic of the writer search and the mode switches.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "romwriter/CommandLoop.h"
#include "romwriter/Device.h"
#include "romwriter/ObjectFiles.h"

namespace zorvik {
namespace {

struct DumpRangeCase {
    const char* argument;
    int start, end;
};

TEST(DumpRange, FollowsTheTypedForms) {
    const DumpRangeCase cases[] = {
        {"", 0, 0x3FF},        {"100", 0x100, 0},       {"100-", 0x100, 0x3FF},
        {"100-1ff", 0x100, 0x1FF}, {"-20", 0, 0x20},    {"ffff", 0, 1},
        {"-", 0, 0x3FF},       {"zz", 0, 0x3FF},        {"8000", 0, -32768},
        {"1ff-100", 0x1FF, 0x100}, {"10-x", 0x10, 0x3FF}, {"0x20-0x30", 0x20, 0x30},
        {"10x-", 0x10, 0x3FF},  // a stray character: the "-" anywhere still gives 1023
    };
    for (const auto& c : cases) {
        const auto [start, end] = ParseDumpRange(c.argument);
        EXPECT_EQ(start, c.start) << c.argument;
        EXPECT_EQ(end, c.end) << c.argument;
    }
}

TEST(WriteNumber, ReadsAtMostFourCharactersWithSign) {
    struct Case {
        const char* text;
        bool ok;
        std::uint32_t value;
    } cases[] = {
        {"1234", true, 0x1234}, {"123456", true, 0x1234}, {"-1", true, 0xFFFFFFFF},
        {"+3fff", true, 0x3FF}, {"\t7", true, 7},        {"", false, 0},
        {"g1", false, 0},       {"-", false, 0},
    };
    for (const auto& c : cases) {
        const char* p = c.text;
        std::uint32_t v = 0;
        EXPECT_EQ(ScanHex(p, v, 4), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

TEST(FileNames, LoadAndSaveCompletion) {
    struct Case {
        const char* typed;
        const char* load;  // nullptr: refused
        const char* save;
    } cases[] = {
        {"prog", "prog.obj", "prog.obj"},       {"prog.obj", "prog.obj", "prog.obj"},
        {"prog.OBJ", "prog.OBJ", "prog.obj"},   {"prog.hex", "prog.hex", "prog.obj"},
        {"prog.HEX", "prog.HEX", "prog.obj"},   {"prog.Obj", nullptr, "prog.obj"},
        {"prog.hEx", nullptr, "prog.obj"},      {"prog.tar.obj", nullptr, "prog.obj"},
        {"../x/prog", nullptr, ".obj"},         {"a.b/prog", nullptr, "a.obj"},
        {"", ".obj", ".obj"},
    };
    for (const auto& c : cases) {
        bool ok = false;
        const std::string load = CompleteLoadName(c.typed, &ok);
        EXPECT_EQ(ok, c.load != nullptr) << c.typed;
        if (c.load) {
            EXPECT_EQ(load, c.load) << c.typed;
        }
        EXPECT_EQ(CompleteSaveName(c.typed), c.save) << c.typed;
    }
}

// Records every port access; the sense bit follows a scripted board.
class RecordingPort : public PortIo {
public:
    struct Access {
        char kind;  // 'o' out, 'i' in
        std::uint16_t port;
        std::uint8_t value;
    };
    void Out(std::uint16_t port, std::uint8_t value) override { log.push_back({'o', port, value}); }
    std::uint8_t In(std::uint16_t port) override {
        const std::uint8_t v = sense ? sense(port, log) : 0;
        log.push_back({'i', port, v});
        return v;
    }
    std::uint8_t ModelByte() override { return model; }
    void Sleep(unsigned ms) override { slept += ms; }

    std::vector<Access> log;
    std::uint8_t model = 0xFC;
    unsigned slept = 0;
    std::function<std::uint8_t(std::uint16_t, const std::vector<Access>&)> sense;
};

struct DeviceFixture : ::testing::Test {
    RecordingPort port;
    WriterLink link{port};
    ConsoleBuffers buffers;
    Device device{link, buffers, 1024, stdout};
};

TEST_F(DeviceFixture, KnownAddressIsTakenWithoutTouchingThePort) {
    for (std::uint16_t preset : {0x378, 0x3BC, 0x278}) {
        link.PortBase = preset;
        EXPECT_EQ(FindWriter(device), preset);
        EXPECT_EQ(link.MachineKind, 0);
    }
    link.PortBase = 0x40;
    EXPECT_EQ(FindWriter(device), 0x40);
    EXPECT_EQ(link.MachineKind, 1);
    EXPECT_TRUE(port.log.empty());
    EXPECT_EQ(link.PolarityMask, 0);
}

TEST_F(DeviceFixture, Pc98IsTakenUnprobed) {
    port.model = 0xEF;
    link.PortBase = 0x1234;  // an unknown address given on the command line
    EXPECT_EQ(FindWriter(device), 0x40);
    EXPECT_EQ(link.MachineKind, 1);
    EXPECT_TRUE(port.log.empty());
}

TEST_F(DeviceFixture, SearchStopsAtTheFirstAnsweringPort) {
    // A board at 0x278 with plain drivers: a raw data bit 0 drives the line low, which the
    // sense bit shows as 0x80.
    port.sense = [](std::uint16_t p, const std::vector<RecordingPort::Access>& log) -> std::uint8_t {
        if (p != 0x279 || log.empty()) return 0;
        return (log.back().value & 0x01) == 0 ? 0x80 : 0;
    };
    EXPECT_EQ(FindWriter(device), 0x278);
    EXPECT_EQ(link.PortBase, 0x278);
    EXPECT_EQ(link.PolarityMask, 3);

    port.sense = nullptr;
    link.PortBase = kNoPort;
    EXPECT_EQ(FindWriter(device), kNoPort);
    EXPECT_EQ(link.PortBase, kNoPort);
}

TEST_F(DeviceFixture, ModeSwitchesWriteTheLogicalBytesThroughThePolarity) {
    link.PortBase = 0x378;
    for (std::uint8_t mask : {0, 3}) {
        port.log.clear();
        link.PolarityMask = mask;
        EnterProgramMode(device);
        EnterRunMode(device);
        ASSERT_EQ(port.log.size(), 3u);
        EXPECT_EQ(port.log[0].value, 0x13 ^ mask);
        EXPECT_EQ(port.log[1].value, 0x0B ^ mask);
        EXPECT_EQ(port.log[2].value, 0x03 ^ mask);
        for (const auto& a : port.log) EXPECT_EQ(a.port, 0x378);
    }
}

TEST_F(DeviceFixture, ProgramModeSearchesOnlyWhenNoWriterIsKnown) {
    link.PortBase = kNoPort;
    port.model = 0xEF;
    EnterProgramMode(device);
    EXPECT_EQ(link.PortBase, 0x40);
    ASSERT_EQ(port.log.size(), 2u);
    EXPECT_EQ(port.log[0].port, 0x40);
}

}  // namespace
}  // namespace zorvik
