// The board: line decoding through both kinds of drivers, the sense input, the empty bus and
// entry into and out of programming mode.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/sim/Rig.h"

namespace zorvik::test {
namespace {


TEST(Board, DecodesDataAndClockThroughEitherDrivers) {
    struct Case {
        std::uint8_t logical;
        bool dataHigh, clockHigh;
    };
    const Case cases[] = {{0x00, true, true},  {0x03, false, false}, {0x08, true, true},
                          {0x09, false, true}, {0x0A, true, false},  {0x0B, false, false},
                          {0x13, false, false}};
    for (bool inverting : {true, false}) {
        sim::Options o = Exact();
        o.inverting = inverting;
        Rig rig(o);
        for (const Case& c : cases) {
            rig.link.Write(c.logical);
            EXPECT_EQ(rig.board().DataLineHigh(), c.dataHigh) << int(c.logical) << inverting;
            EXPECT_EQ(rig.board().ClockLineHigh(), c.clockHigh) << int(c.logical) << inverting;
            // The data register reads back the byte on the port, polarity included.
            EXPECT_EQ(rig.link.ReadOutput(), c.logical ^ rig.link.PolarityMask);
            EXPECT_EQ(rig.link.ReadSense(), c.dataHigh ? 0 : 0x80);
        }
    }
}

TEST(Board, SenseInputByBoardKind) {
    struct Case {
        std::uint16_t port, sensePort;
        std::uint8_t mask;
    };
    for (const Case& c : {Case{0x378, 0x379, 0x80}, Case{0x3BC, 0x3BD, 0x80},
                          Case{0x278, 0x279, 0x80}, Case{0x40, 0x42, 0x04}}) {
        sim::Options o = Exact();
        o.port = c.port;
        Rig rig(o);
        rig.board().Out(c.port, 0x00);  // data high
        EXPECT_EQ(rig.board().In(c.sensePort), 0xFF & ~c.mask) << c.port;
        rig.board().Out(c.port, 0x01);  // data low
        EXPECT_EQ(rig.board().In(c.sensePort), 0xFF) << c.port;
        rig.board().Out(c.port, 0x04);  // released, nobody drives: the pull-up wins
        EXPECT_EQ(rig.board().In(c.sensePort) & c.mask, 0) << c.port;
        // Nothing else answers.
        rig.board().Out(0x300, 0x01);
        EXPECT_EQ(rig.board().In(0x300), 0xFF);
        EXPECT_EQ(rig.board().In(c.port == 0x378 ? 0x3BC : 0x378), 0xFF);
    }
}

TEST(Board, NoBoardIsAnEmptyBus) {
    sim::Options o = Exact();
    o.board = false;
    Rig rig(o);
    rig.board().Out(0x378, 0x00);
    EXPECT_EQ(rig.board().In(0x378), 0xFF);
    EXPECT_EQ(rig.board().In(0x379), 0xFF);
    EXPECT_FALSE(rig.chip().InProgramming());
}

TEST(Board, ProgrammingModeNeedsResetThenVppWithClockAndDataLow) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        bool programming;
    };
    const Case cases[] = {
        {{0x03, 0x13, 0x0B}, true},
        {{0x13, 0x1B, 0x0B}, true},   // Vpp applied while still held in reset
        {{0x03, 0x0B}, false},        // Vpp without reset first
        {{0x10, 0x08}, false},        // clock and data high throughout
        {{0x13, 0x08}, false},        // lines go high as Vpp comes
        {{0x13, 0x0B, 0x03}, false},  // and out again
        {{0x13, 0x0B, 0x13}, false},
        {{0x13, 0x0B, 0x0F, 0x0D}, true},  // a read frame does not leave it
    };
    for (const Case& c : cases) {
        Rig rig;
        for (std::uint8_t b : c.bytes) rig.link.Write(b);
        EXPECT_EQ(rig.chip().InProgramming(), c.programming) << testing::PrintToString(c.bytes);
    }
}

// A read frame whose host never lets go of the data line: the two drivers fight from the second
// rising edge to the sixteenth. The line then reads as a wired AND (either side pulling low
// wins), each access during the fight is counted and marked in the trace.
TEST(Board, ContentionIsCountedMarkedAndReadsAsAWiredAnd) {
    struct Case {
        std::uint8_t rising, falling;  // the host's bytes for each clock of the read frame
        int word;                      // what the host reads
        std::uint64_t contended;       // accesses during the fight
    };
    const Case cases[] = {
        {0x0D, 0x0F, 0x1234, 0},   // released, as the documents want
        {0x08, 0x0A, 0x1234, 42},  // driven high: the chip's 0s pull it low
        {0x09, 0x0B, 0x0000, 42},  // driven low: nothing else shows
    };
    TempDir dir;
    for (const Case& c : cases) {
        sim::Options o = Exact();
        o.traceFile = dir.File("trace.txt");
        o.stats = true;
        testing::internal::CaptureStderr();
        {
            Rig rig(o);
            rig.chip().SetProgramWord(0, 0x1234);
            rig.Enter();
            rig.Cmd(4);
            rig.link.Write(c.falling);
            int acc = 0;
            for (int i = 0; i < 16; ++i) {
                rig.link.Write(c.rising);
                acc = (acc >> 1) | (rig.link.ReadSense() == 0 ? 0x4000 : 0);
                rig.link.Write(c.falling);
            }
            rig.link.Write(0x0B);
            EXPECT_EQ(acc & 0x3FFF, c.word) << int(c.rising);
            EXPECT_EQ(rig.board().Contentions(), c.contended) << int(c.rising);
            EXPECT_EQ(rig.Read(), 0x1234) << int(c.rising);  // the chip is in step after it
        }
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(" contention=" + std::to_string(c.contended) + "\n"), std::string::npos)
            << err;
        std::ifstream trace(o.traceFile);
        std::string line;
        std::uint64_t marked = 0;
        while (std::getline(trace, line)) {
            if (line.size() > 2 && line.compare(line.size() - 2, 2, " !") == 0) {
                ++marked;
                unsigned long long t;
                char kind;
                unsigned port, value;
                ASSERT_EQ(std::sscanf(line.c_str(), "%llu %c %x %x", &t, &kind, &port, &value), 4);
            }
        }
        EXPECT_EQ(marked, c.contended) << int(c.rising);
    }
}

TEST(Board, EveryAccessCostsOneMicrosecondAndVirtualWaitsMoveTheClock) {
    Rig rig;
    rig.link.Write(0x03);
    rig.link.ReadSense();
    rig.link.WaitMs(15);
    EXPECT_EQ(rig.board().GetClock().NowUs(), 15002u);
    EXPECT_EQ(rig.board().Writes(), 1u);
    EXPECT_EQ(rig.board().Reads(), 1u);
}

// The board's own frame path against the accesses one by one that a printer port makes of a
// frame: the same trace (times, contention marks), counts, samples and chip, also when the board
// is pulled in the middle of a frame.
TEST(Board, AFrameIsTheSameAsItsAccessesOneByOne) {
    // The simulated board behind a backend that takes each frame apart.
    class OneByOne final : public PortIo {
    public:
        explicit OneByOne(SimPortIo& inner) : inner_(inner) {}
        void Out(std::uint16_t port, std::uint8_t value) override { inner_.Out(port, value); }
        std::uint8_t In(std::uint16_t port) override { return inner_.In(port); }
        std::uint8_t ModelByte() override { return inner_.ModelByte(); }
        void Sleep(unsigned ms) override { inner_.Sleep(ms); }

    private:
        SimPortIo& inner_;
    };
    TempDir dir;
    // Pulled in the middle of a read frame, of a command frame, of the fight.
    for (long long vanish : {-1, 150, 170, 190}) {
        std::string traces[2];
        std::vector<int> words[2];
        for (int way = 0; way < 2; ++way) {
            sim::Options o = Exact();
            o.traceFile = dir.File("trace" + std::to_string(way));
            o.vanishAfterWrites = vanish;
            auto sim = Rig::Make(o);
            OneByOne apart(*sim);
            WriterLink link(way == 0 ? static_cast<PortIo&>(*sim) : apart);
            link.PortBase = o.port;
            sim->Board().GetChip()->SetProgramWord(1, 0x2A5A);
            EnterProgrammingLines(link);
            LoadProgramData(link, 0x1234);
            BeginProgramming(link, 10);
            words[way].push_back(ReadProgramWord(link));
            IncrementAddress(link);
            words[way].push_back(ReadProgramWord(link));
            // A read frame with the writer still driving the data line high: the chip's 0s
            // fight it.
            SendCommand(link, kCmdReadProgramData);
            PortFrame fight;
            fight.port = o.port;
            fight.sensePort = StatusPortOf(o.port);
            fight.Put(0x0A);
            for (int i = 0; i < 16; ++i) {
                fight.Put(0x08);
                fight.Sample();
                fight.Put(0x0A);
            }
            std::uint8_t samples[PortFrame::kMaxSamples];
            link.RunFrame(fight, samples);
            words[way].insert(words[way].end(), samples, samples + 16);
            words[way].push_back(SenseFollows(link, 0x08, 0x0B));
            RunLines(link);
            sim::Board& b = sim->Board();
            words[way].insert(words[way].end(),
                              {int(b.Writes()), int(b.Reads()), int(b.Contentions()), b.Gone(),
                               int(b.GetChip()->ProgramWord(0)), int(b.GetChip()->Cycles())});
            sim.reset();  // the trace written out
            std::ifstream in(o.traceFile);
            traces[way].assign(std::istreambuf_iterator<char>(in), {});
        }
        EXPECT_EQ(words[0], words[1]) << vanish;
        EXPECT_EQ(traces[0], traces[1]) << vanish;
        if (vanish < 0) {
            EXPECT_NE(traces[0].find(" !"), std::string::npos);
        }
    }
}

TEST(Board, RealClockAlsoFollowsWallTime) {
    sim::Options o;
    o.virtualClock = true;  // followRealTime stays on
    Rig rig(o);
    rig.link.WaitMs(5);
    const auto t0 = rig.board().GetClock().NowUs();
    struct timespec ts{0, 3000000};
    nanosleep(&ts, nullptr);
    EXPECT_GE(rig.board().GetClock().NowUs(), t0 + 3000);
}

}  // namespace
}  // namespace zorvik::test
