// The write, read back and erase sequences against the simulated writer on its virtual clock:
// what reached the chip, the waits, and the progress the main window is shown.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/RecordingPortIo.h"
#include "platform/SimPortIo.h"
#include "programmer/ChipOps.h"

namespace zorvik {
namespace {

// The main window's mode switches, recorded.
struct Session : ChipSession {
    explicit Session(WriterLink& l) : link(l) {}
    void ProgramMode() override {
        ++programModes;
        if (link.PortBase == kNoPort) link.SetPort();
        EnterProgrammingLines(link);
    }
    void RunMode() override {
        ++runModes;
        RunLines(link);
    }
    void GaugeStep(int j) override { gauge.push_back(j); }
    void BlinkWriteButton() override { blinks.push_back(gauge.empty() ? -1 : gauge.back()); }

    WriterLink& link;
    int programModes = 0;
    int runModes = 0;
    std::vector<int> gauge;
    std::vector<int> blinks;  // the word being written at each blink
};

struct Bench {
    explicit Bench(sim::Options o = {}) {
        o.virtualClock = true;
        o.followRealTime = false;
        std::string error;
        sim = MakeSimPortIo(o, error);
        EXPECT_TRUE(sim) << error;
        rec = std::make_unique<RecordingPortIo>(sim.get());
        link = std::make_unique<WriterLink>(*rec);
        session = std::make_unique<Session>(*link);
        link->SetPort();
        rec->log.clear();
        words.fill(0x3FFF);
        config.fill(0x3FFF);
    }
    sim::Chip& chip() { return *sim->Board().GetChip(); }
    std::vector<unsigned> Sleeps() const {
        std::vector<unsigned> s;
        for (const auto& a : rec->log)
            if (a.kind == 'S') s.push_back(a.ms);
        return s;
    }
    ChipOutcome Write(int last) { return WriteChip(*link, *session, words, config, last); }

    std::unique_ptr<SimPortIo> sim;
    std::unique_ptr<RecordingPortIo> rec;
    std::unique_ptr<WriterLink> link;
    std::unique_ptr<Session> session;
    std::array<std::int32_t, 1024> words{};
    std::array<std::int32_t, 16> config{};
};

sim::Options Stubborn(std::uint32_t address, unsigned n) {
    sim::Options o;
    o.stubborn.push_back({address, n});
    return o;
}

TEST(ChipWrite, BlankChipThenTheSameImageAgainProgramsNothingTheSecondTime) {
    Bench b;
    for (int j = 0; j < 40; ++j) b.words[j] = (j * 37) & 0x3FFF;
    b.config[0] = 0x0001;
    b.config[7] = 0x3FF1;
    b.config[8] = 0x0123;  // beyond the eight locations: never written
    ASSERT_EQ(b.Write(39), ChipOutcome::Done);
    for (int j = 0; j < 40; ++j) EXPECT_EQ(b.chip().ProgramWord(j), b.words[j]) << j;
    EXPECT_EQ(b.chip().ProgramWord(40), 0x3FFF);
    EXPECT_EQ(b.chip().ConfigWord(0), 0x0001);
    EXPECT_EQ(b.chip().ConfigWord(7), 0x3FF1);
    EXPECT_FALSE(b.chip().InProgramming());  // run mode at the end
    const auto cycles = b.chip().Cycles();
    // Forty differing words and two configuration locations.
    EXPECT_EQ(cycles, 40u + 2u);

    b.rec->log.clear();
    ASSERT_EQ(b.Write(39), ChipOutcome::Done);
    EXPECT_EQ(b.chip().Cycles(), cycles);
    // One read per word, no programming: only the mode-change waits.
    EXPECT_EQ(b.Sleeps(), (std::vector<unsigned>{50, 200, 50, 50}));
}

TEST(ChipWrite, WaitsAroundEachProgrammingAttempt) {
    Bench b;
    b.words[0] = 0x0000;
    b.config[7] = 0x3FF0;
    ASSERT_EQ(b.Write(0), ChipOutcome::Done);
    // Mode changes; the program word with 1 ms before Begin Programming; the configuration
    // word without it.
    EXPECT_EQ(b.Sleeps(), (std::vector<unsigned>{50, 200, 50, 50, 1, 10, 10}));
}

TEST(ChipWrite, ProtectedChipIsLeftInProgrammingModeUnwritten) {
    sim::Options o;
    o.protect = true;
    Bench b(o);
    b.words[0] = 0x1234;
    ASSERT_EQ(b.Write(0), ChipOutcome::Protected);
    EXPECT_TRUE(b.chip().InProgramming());
    EXPECT_EQ(b.chip().Cycles(), 0u);
    EXPECT_EQ(b.session->runModes, 1);  // only the first, before programming mode
    EXPECT_TRUE(b.session->gauge.empty());
}

TEST(ChipWrite, AttemptsPerWord) {
    // The n-th programming cycle is the first that takes.
    struct Case {
        unsigned cycleThatTakes;
        ChipOutcome outcome;
    };
    for (const Case c : {Case{1, ChipOutcome::Done}, Case{9, ChipOutcome::Done},
                         Case{10, ChipOutcome::VerifyFailed},
                         Case{11, ChipOutcome::VerifyFailed}, Case{0, ChipOutcome::VerifyFailed}}) {
        Bench b(Stubborn(3, c.cycleThatTakes));
        for (int j = 0; j < 8; ++j) b.words[j] = 0x0100 + j;
        b.config[7] = 0x3FF5;
        SCOPED_TRACE(c.cycleThatTakes);
        EXPECT_EQ(b.Write(7), c.outcome);
        const bool failed = c.outcome == ChipOutcome::VerifyFailed;
        EXPECT_EQ(b.chip().ProgramWord(2), 0x0102);
        // Words after the failing one are not written.
        EXPECT_EQ(b.chip().ProgramWord(4), failed ? 0x3FFF : 0x0104);
        // The configuration is written either way, and the chip runs.
        EXPECT_EQ(b.chip().ConfigWord(7), 0x3FF5);
        EXPECT_FALSE(b.chip().InProgramming());
        // A failing word gets eleven tries, never more.
        const unsigned tries = c.cycleThatTakes == 0 ? 11 : c.cycleThatTakes;
        EXPECT_EQ(b.chip().Cycles(), 3u + tries + (failed ? 0u : 4u) + 1u);
    }
}

TEST(ChipWrite, WordAboveFourteenBitsNeverVerifies) {
    Bench b;
    b.words[0] = 0x0000;
    b.words[1] = 0x4000 | 0x0123;
    b.words[2] = 0x0222;
    ASSERT_EQ(b.Write(2), ChipOutcome::VerifyFailed);
    EXPECT_EQ(b.chip().ProgramWord(1), 0x0123);  // what the 14-bit frame carried
    EXPECT_EQ(b.chip().ProgramWord(2), 0x3FFF);
}

TEST(ChipWrite, FailureAtWordZeroStillWritesTheConfiguration) {
    Bench b(Stubborn(0, 0));
    b.words[0] = 0x0000;
    for (int k = 0; k < 8; ++k) b.config[k] = 0x3FF0 + k;
    ASSERT_EQ(b.Write(100), ChipOutcome::VerifyFailed);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(b.chip().ConfigWord(k), k == 6 ? 0x0560 : b.config[k]) << k;  // the ID stays
    EXPECT_EQ(b.session->runModes, 3);
    EXPECT_EQ(b.session->gauge, std::vector<int>{0});  // the loop ends at the failing word
}

TEST(ChipWrite, GaugeRunsToTheEndAndTheButtonBlinksEvery32Words) {
    Bench b;
    ASSERT_EQ(b.Write(70), ChipOutcome::Done);
    std::vector<int> expected;
    for (int j = 0; j < 1024; ++j)
        if ((j & 8) == 0) expected.push_back(j);
    EXPECT_EQ(b.session->gauge, expected);  // 0-7, 16-23, ... but never 8-15
    EXPECT_EQ(b.session->blinks, (std::vector<int>{0, 32, 64}));
}

TEST(ChipWrite, LastLoadedIndexBoundsTheWordsSent) {
    Bench b;
    for (int j = 0; j < 1024; ++j) b.words[j] = 0x0AAA;
    ASSERT_EQ(b.Write(5), ChipOutcome::Done);
    EXPECT_EQ(b.chip().ProgramWord(5), 0x0AAA);
    EXPECT_EQ(b.chip().ProgramWord(6), 0x3FFF);
    EXPECT_EQ(b.chip().Cycles(), 6u);
}

TEST(ChipReadBack, BlankChipGives129LinesOf45Characters) {
    Bench b;
    std::vector<std::string> lines;
    ASSERT_EQ(ReadBackChip(*b.link, *b.session, lines), ChipOutcome::Done);
    ASSERT_EQ(lines.size(), 129u);
    for (const auto& l : lines) EXPECT_EQ(l.size(), 45u) << l;
    EXPECT_EQ(lines[0], "0000: 3FFF 3FFF 3FFF 3FFF 3FFF 3FFF 3FFF 3FFF");
    EXPECT_EQ(lines[127].substr(0, 5), "03F8:");
    EXPECT_EQ(lines[128], "2000: 3FFF 3FFF 3FFF 3FFF 3FFF 3FFF 0560 3FFF");  // the device ID
    EXPECT_EQ(b.Sleeps(), (std::vector<unsigned>{50, 50}));
    EXPECT_FALSE(b.chip().InProgramming());
}

TEST(ChipReadBack, ShowsWhatTheChipHolds) {
    Bench b;
    b.chip().SetProgramWord(9, 0x2ABC);
    b.chip().SetProgramWord(1023, 0x0001);
    b.chip().SetConfigWord(7, 0x3FF2);
    std::vector<std::string> lines;
    ASSERT_EQ(ReadBackChip(*b.link, *b.session, lines), ChipOutcome::Done);
    EXPECT_EQ(lines[1], "0008: 3FFF 2ABC 3FFF 3FFF 3FFF 3FFF 3FFF 3FFF");
    EXPECT_EQ(lines[127], "03F8: 3FFF 3FFF 3FFF 3FFF 3FFF 3FFF 3FFF 0001");
    EXPECT_EQ(lines[128].substr(40), " 3FF2");
}

TEST(ChipErase, RemovesProtectionAndEverything) {
    sim::Options o;
    o.protect = true;
    Bench b(o);
    b.chip().SetProgramWord(0, 0x0000);
    ASSERT_EQ(EraseChip(*b.link, *b.session), ChipOutcome::Done);
    EXPECT_FALSE(b.chip().ProgramProtected(0));
    EXPECT_EQ(b.chip().ProgramWord(0), 0x3FFF);
    EXPECT_EQ(b.chip().ConfigWord(7), 0x3FFF);
    EXPECT_EQ(b.Sleeps(), (std::vector<unsigned>{10, 10, 10}));
    EXPECT_FALSE(b.chip().InProgramming());
    // And the chip can be written again.
    b.words[0] = 0x0000;
    EXPECT_EQ(b.Write(0), ChipOutcome::Done);
}

TEST(ChipNoWriter, EveryOperationStopsAfterTheSearch) {
    sim::Options o;
    o.board = false;
    Bench b(o);
    ASSERT_EQ(b.link->PortBase, kNoPort);
    b.words[0] = 0x0000;
    std::vector<std::string> lines{"old"};
    struct Op {
        const char* name;
        unsigned waitBefore;
        std::function<ChipOutcome()> run;
    };
    for (const Op& op : {Op{"write", 50, [&] { return b.Write(0); }},
                         Op{"read back", 50,
                            [&] { return ReadBackChip(*b.link, *b.session, lines); }},
                         Op{"erase", 10, [&] { return EraseChip(*b.link, *b.session); }}}) {
        SCOPED_TRACE(op.name);
        b.rec->log.clear();
        b.session->runModes = 0;
        EXPECT_EQ(op.run(), ChipOutcome::NoWriter);
        // The wait before programming mode, then only the probe's 10 ms pauses of the search:
        // no wait after it, and back in run mode (the done timer on, nothing written).
        const auto sleeps = b.Sleeps();
        ASSERT_FALSE(sleeps.empty());
        EXPECT_EQ(sleeps[0], op.waitBefore);
        for (std::size_t i = 1; i < sleeps.size(); ++i) EXPECT_EQ(sleeps[i], 10u);
        EXPECT_LE(sleeps.size(), 1u + 3 * 4);
        EXPECT_EQ(b.session->runModes, 2);
    }
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(b.session->gauge.empty());
}

}  // namespace
}  // namespace zorvik
