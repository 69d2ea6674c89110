// The link against a recording backend (exact port traffic) and against the simulated board.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/RecordingPortIo.h"
#include "platform/SimPortIo.h"
#include "programmer/Link.h"

namespace zorvik {
namespace {

using Access = RecordingPortIo::Access;

std::unique_ptr<SimPortIo> Sim(const std::string& options) {
    std::string error;
    auto io = MakeSimPortIo(options, error);
    EXPECT_TRUE(io) << error;
    return io;
}

TEST(Link, NothingReachesAPortWhileNoWriterIsKnown) {
    RecordingPortIo rec;
    WriterLink link(rec);
    link.Write(0x13);
    link.WriteOutput(0x55);
    link.ToggleLines();
    EXPECT_EQ(link.ReadOutput(), 0);
    // A missing writer reads as a low data line, so every frame reads 0.
    EXPECT_EQ(link.ReadSense(), 0x80);
    link.MachineKind = 1;
    EXPECT_EQ(link.ReadSense(), 0x04);
    EXPECT_EQ(ReadData(link), 0);
    EXPECT_TRUE(rec.log.empty());
}

TEST(Link, OutputWriteAppliesPolarityToClockAndDataOnly) {
    RecordingPortIo rec;
    WriterLink link(rec);
    link.PortBase = 0x3BC;
    link.PolarityMask = 3;
    for (std::uint8_t b : {0x00, 0x03, 0x13, 0x0B, 0x08, 0x0D, 0x0F}) link.Write(b);
    EXPECT_EQ(rec.Written(0x3BC), (std::vector<std::uint8_t>{0x03, 0x00, 0x10, 0x08, 0x0B, 0x0E, 0x0C}));
}

TEST(Link, SenseBitByMachineKind) {
    RecordingPortIo rec;
    rec.answer = [](std::uint16_t port) -> std::uint8_t { return port == 0x42 ? 0xFF : 0x7F; };
    WriterLink link(rec);
    link.PortBase = 0x278;
    EXPECT_EQ(link.ReadSense(), 0x00);  // PC/AT: bit 7 of 0x279 only
    link.PortBase = 0x40;
    link.MachineKind = 1;
    EXPECT_EQ(link.ReadSense(), 0x04);  // PC-98: bit 2 of 0x42, whatever PortBase is
    EXPECT_EQ(rec.log, (std::vector<Access>{{'R', 0x279, 0x7F, 0}, {'R', 0x42, 0xFF, 0}}));
}

// The probe's traffic on an empty port: the first step fails in both tries (the second try's
// logical 0x00 goes out as 0x03).
std::vector<Access> FailedProbe(std::uint16_t port) {
    const auto sense = static_cast<std::uint16_t>(port + 1);
    return {{'W', port, 0x00, 0}, {'S', 0, 0, 10}, {'R', sense, 0xFF, 0},
            {'W', port, 0x03, 0}, {'S', 0, 0, 10}, {'R', sense, 0xFF, 0}};
}

TEST(Link, SearchWithoutWriterProbesEveryPcAtCandidateInOrder) {
    RecordingPortIo rec;  // an empty bus: every read 0xFF
    WriterLink link(rec);
    link.SetPort();
    std::vector<Access> expected{{'M', 0, 0xFC, 0}};
    for (std::uint16_t p : {0x378, 0x3BC, 0x278}) {
        auto probe = FailedProbe(p);
        expected.insert(expected.end(), probe.begin(), probe.end());
    }
    EXPECT_EQ(rec.log, expected);
    EXPECT_EQ(link.PortBase, kNoPort);
    EXPECT_EQ(link.PolarityMask, 3);
    EXPECT_EQ(link.MachineKind, 0);
}

TEST(Link, ModelByteChoosesTheSearch) {
    struct Case {
        std::uint8_t model;
        int kind;
        std::vector<std::uint16_t> probed;
    };
    for (const Case& c : std::vector<Case>{{0xF0, 0, {0x378, 0x3BC, 0x278}},
                                           {0xFF, 0, {0x378, 0x3BC, 0x278}},
                                           {0xEF, 1, {0x40}},
                                           {0x00, 1, {0x40}}}) {
        RecordingPortIo rec;
        rec.model = c.model;
        WriterLink link(rec);
        link.SetPort();
        std::vector<std::uint16_t> probed;
        for (const Access& a : rec.log)
            if (a.kind == 'W' && (probed.empty() || probed.back() != a.port)) probed.push_back(a.port);
        EXPECT_EQ(link.MachineKind, c.kind) << int(c.model);
        EXPECT_EQ(probed, c.probed) << int(c.model);
        if (c.kind == 1) {
            for (const Access& a : rec.log)
                if (a.kind == 'R') {
                    EXPECT_EQ(a.port, 0x42);  // the PC-98 sense port
                }
        }
    }
}

TEST(Link, FindsTheSimulatedBoardWithEitherDrivers) {
    struct Case {
        const char* options;
        std::uint16_t port;
        std::uint8_t mask;
        std::size_t writes;  // 2 per empty port; at the writer 2, or 3 when the second try answers
    };
    for (const Case& c : std::vector<Case>{{"clock=virtual", 0x378, 0, 2},
                                           {"clock=virtual,drivers=plain", 0x378, 3, 3},
                                           {"clock=virtual,port=0x278", 0x278, 0, 6},
                                           {"clock=virtual,port=0x278,drivers=plain", 0x278, 3, 7},
                                           {"clock=virtual,port=0x40,model=0x00", 0x40, 0, 2}}) {
        auto sim = Sim(c.options);
        RecordingPortIo rec(sim.get());
        WriterLink link(rec);
        link.SetPort();
        EXPECT_EQ(link.PortBase, c.port) << c.options;
        EXPECT_EQ(link.PolarityMask, c.mask) << c.options;
        EXPECT_EQ(rec.Count('W'), c.writes) << c.options;
    }
}

TEST(Link, NoBoardOrBrokenSenseIsNeverTakenForAWriter) {
    for (const char* options : {"clock=virtual,port=none", "clock=virtual,sense=low",
                                "clock=virtual,sense=high", "clock=virtual,model=0x80"}) {
        auto sim = Sim(options);
        WriterLink link(*sim);
        link.SetPort();
        EXPECT_EQ(link.PortBase, kNoPort) << options;
        EXPECT_EQ(link.PolarityMask, 3) << options;
    }
}

TEST(Link, StuckSenseFailsTheStepThatNeedsTheOtherLevel) {
    // Line stuck low: the first step of each try fails, so the second step is never written.
    // Line stuck high: the first step passes and the second fails.
    struct Case {
        const char* options;
        std::size_t writesPerPort;
    };
    for (const Case& c : {Case{"clock=virtual,sense=low", 2}, Case{"clock=virtual,sense=high", 4}}) {
        auto sim = Sim(c.options);
        RecordingPortIo rec(sim.get());
        WriterLink link(rec);
        link.PortBase = 0x378;
        EXPECT_FALSE(link.ProbeWriter());
        EXPECT_EQ(rec.Count('W'), c.writesPerPort) << c.options;
    }
}

TEST(Link, SearchAlwaysStartsAgainFromTheFirstCandidate) {
    auto sim = Sim("clock=virtual,port=0x3BC,drivers=plain");
    RecordingPortIo rec(sim.get());
    WriterLink link(rec);
    link.SetPort();
    ASSERT_EQ(link.PortBase, 0x3BC);
    rec.log.clear();
    link.SetPort();
    EXPECT_EQ(link.PortBase, 0x3BC);
    EXPECT_EQ(rec.log.at(1).port, 0x378);  // after the model byte
}

TEST(Link, ToggleFlipsClockAndDataInBothPolarities) {
    for (std::uint8_t mask : {0, 3}) {
        RecordingPortIo rec;
        rec.answer = [](std::uint16_t) -> std::uint8_t { return 0x03; };
        WriterLink link(rec);
        link.PortBase = 0x378;
        link.PolarityMask = mask;
        link.ToggleLines();
        EXPECT_EQ(rec.log, (std::vector<Access>{{'R', 0x378, 0x03, 0}, {'W', 0x378, 0x00, 0}}))
            << int(mask);
    }
}

TEST(Link, WaitsGoThroughTheBackend) {
    auto sim = Sim("clock=virtual");
    WriterLink link(*sim);
    link.WaitMs(200);
    // Real time also moves the device clock, so only a lower bound is exact.
    EXPECT_GE(sim->Board().GetClock().NowUs(), 200000u);
}

}  // namespace
}  // namespace zorvik
