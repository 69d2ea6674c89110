// The fault switches, as C++ settings and as ZORVIK_WRITER options.
#include <gtest/gtest.h>

#include "tests/sim/Rig.h"

namespace zorvik::test {
namespace {

// Programs the location at the counter until it verifies; the number of attempts, or 0 when
// it still fails after `limit`.
int AttemptsUntilRight(Rig& rig, int word, int limit, bool data = false) {
    for (int n = 1; n <= limit; ++n) {
        if (data) {
            rig.ProgramData(word);
            if (rig.ReadDataMemory() == word) return n;
        } else {
            rig.Program(word);
            if (rig.Read() == word) return n;
        }
    }
    return 0;
}

TEST(Faults, StubbornLocationsVerifyOnlyOnTheirNthAttempt) {
    struct Case {
        std::uint32_t address;
        unsigned needed;
        int expected;  // attempts seen, 0 = never within 12
    };
    for (const Case& c : {Case{0x0005, 1, 1}, Case{0x0005, 9, 9}, Case{0x0005, 10, 10},
                          Case{0x0405, 3, 3},  // aliases to 5 on a 1K part
                          Case{0x0005, 0, 0}, Case{0x2007, 4, 4}, Case{0x2103, 2, 2}}) {
        sim::Options o = Exact();
        o.stubborn.push_back({c.address, c.needed});
        Rig rig(o);
        rig.Enter();
        int got;
        if (c.address >= 0x2100) {
            rig.Inc(c.address - 0x2100);
            got = AttemptsUntilRight(rig, 0x5A, 12, true);
        } else if (c.address >= 0x2000) {
            rig.LoadConfig(0);
            rig.Inc(c.address - 0x2000);
            got = AttemptsUntilRight(rig, 0x3FFA, 12);  // protection stays off
        } else {
            rig.Inc(5);
            got = AttemptsUntilRight(rig, 0x0123, 12);
        }
        EXPECT_EQ(got, c.expected) << std::hex << c.address << " " << c.needed;
        // Neighbours are unaffected.
        rig.Enter();
        rig.Inc(6);
        EXPECT_EQ(AttemptsUntilRight(rig, 0x0321, 12), 1) << std::hex << c.address;
    }
}

TEST(Faults, StuckSenseOverridesTheLine) {
    for (auto fault : {sim::SenseFault::High, sim::SenseFault::Low}) {
        Rig rig;
        rig.board().SetSenseFault(fault);
        for (std::uint8_t b : {0x00, 0x03}) {
            rig.link.Write(b);
            EXPECT_EQ(rig.link.ReadSense(), fault == sim::SenseFault::High ? 0 : 0x80);
        }
    }
}

TEST(Faults, VanishingBoard) {
    sim::Options o = Exact();
    o.vanishAfterWrites = 3;
    Rig rig(o);
    rig.Enter();  // three writes: in programming mode
    EXPECT_TRUE(rig.chip().InProgramming());
    EXPECT_FALSE(rig.board().Gone());
    rig.link.Write(0x03);  // never arrives
    EXPECT_TRUE(rig.board().Gone());
    EXPECT_TRUE(rig.chip().InProgramming());
    EXPECT_EQ(rig.link.ReadOutput(), 0xFF);
    EXPECT_EQ(rig.link.ReadSense(), 0x80);
    rig.link.SetPort();
    EXPECT_EQ(rig.link.PortBase, kNoPort);

    // Thrown while running: counted from then on.
    Rig later;
    later.Enter();
    later.board().VanishAfterWrites(12);
    later.Cmd(6);
    EXPECT_FALSE(later.board().Gone());
    EXPECT_EQ(later.Read(), 0);
    EXPECT_TRUE(later.board().Gone());
}

TEST(Faults, ProtectedChip) {
    for (const char* options : {"clock=virtual,protect", "clock=virtual,protect,chip=16F877"}) {
        std::string error;
        auto io = MakeSimPortIo(std::string_view(options), error);
        ASSERT_TRUE(io) << error;
        WriterLink link(*io);
        link.SetPort();
        link.Write(kLogicalHold);
        link.Write(kLogicalProgram);
        link.WaitMs(50);
        SendCommand(link, 4);
        EXPECT_EQ(ReadData(link), 0) << options;
        SendCommand(link, 0);
        SendData(link, 0);
        for (int i = 0; i < 7; ++i) SendCommand(link, 6);
        SendCommand(link, 4);
        EXPECT_EQ(ReadData(link) & 0x10, 0) << options;  // what the desktop program tests
    }
}

}  // namespace
}  // namespace zorvik::test
