// The chip against the serial programming protocol.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/sim/Rig.h"

namespace zorvik::test {
namespace {

TEST(Chip, ProgramsAndReadsBackInBothPolarities) {
    for (bool inverting : {true, false}) {
        sim::Options o = Exact();
        o.inverting = inverting;
        Rig rig(o);
        rig.Enter();
        const int words[] = {0x0000, 0x3FFF, 0x2AAA, 0x1555, 0x0001, 0x2000, 0x7FFF};
        for (int w : words) {
            EXPECT_EQ(rig.Read(), 0x3FFF);  // erased
            rig.Program(w);
            EXPECT_EQ(rig.Read(), w & 0x3FFF) << w;
            rig.Inc();
        }
        for (unsigned a = 0; a < std::size(words); ++a)
            EXPECT_EQ(rig.chip().ProgramWord(a), words[a] & 0x3FFF);
        EXPECT_EQ(rig.chip().Cycles(), std::size(words));
    }
}

TEST(Chip, LatchesDataOnTheFallingEdgeOnly) {
    Rig rig;
    rig.Enter();
    // Command 2 sent with the data line flipped while the clock is high, before it falls:
    // only the level at the falling edge counts.
    for (int bit : {0, 1, 0, 0, 0, 0}) {
        rig.link.Write(bit ? 0x09 : 0x08);  // clock high, the "wrong" level
        rig.link.Write(bit ? 0x08 : 0x09);  // still high, the right level
        rig.link.Write(bit ? 0x0A : 0x0B);  // clock falls
    }
    SendData(rig.link, 0x0123);
    rig.Cmd(8);
    rig.link.WaitMs(10);
    EXPECT_EQ(rig.chip().ProgramWord(0), 0x0123);
}

TEST(Chip, ReadFrameDrivesRb7FromTheSecondRisingEdgeAndLetsGoAtTheSixteenth) {
    // The programming specifications: RB7 becomes an output on the second rising clock edge of
    // the read frame and returns to input (high impedance) after the sixteenth; start and stop
    // bits are not driven, so the pull-up shows them high.
    Rig rig;
    rig.chip().SetProgramWord(0, 0x1234);
    rig.Enter();
    rig.Cmd(4);
    rig.link.Write(0x0F);
    EXPECT_FALSE(rig.chip().DrivesData());
    std::vector<int> driven, levels;
    for (int i = 0; i < 16; ++i) {
        rig.link.Write(0x0D);
        driven.push_back(rig.chip().DrivesData());
        levels.push_back(rig.link.ReadSense() == 0);
        rig.link.Write(0x0F);
        EXPECT_EQ(rig.chip().DrivesData(), i >= 1 && i < 15) << "after falling edge " << i + 1;
    }
    std::vector<int> expectedDriven(16, 1), expectedLevels{1};
    expectedDriven[0] = expectedDriven[15] = 0;
    for (int i = 0; i < 14; ++i) expectedLevels.push_back((0x1234 >> i) & 1);
    expectedLevels.push_back(1);
    EXPECT_EQ(driven, expectedDriven);
    EXPECT_EQ(levels, expectedLevels);
    rig.link.Write(0x0B);
    EXPECT_EQ(rig.link.ReadSense(), 0x80);  // the writer drives it low again
    EXPECT_EQ(rig.Read(), 0x1234);          // and the next command is in step
    EXPECT_EQ(rig.board().Contentions(), 0u);
}

TEST(Chip, AddressCounter) {
    Rig rig(ForPart("16F84A"));
    rig.Enter();
    EXPECT_EQ(rig.chip().Address(), 0);
    rig.Inc(5);
    EXPECT_EQ(rig.chip().Address(), 5);
    rig.LoadConfig(0);
    EXPECT_EQ(rig.chip().Address(), 0x2000);
    rig.Inc(7);
    EXPECT_EQ(rig.chip().Address(), 0x2007);
    rig.Enter();  // only leaving programming mode brings it back
    EXPECT_EQ(rig.chip().Address(), 0);
}

TEST(Chip, ProgramAddressesAliasModuloThePartsSize) {
    struct Case {
        const char* part;
        int words;
    };
    for (const Case& c : {Case{"16F84", 1024}, Case{"16F872", 2048}, Case{"16F874", 4096},
                          Case{"16F877", 8192}}) {
        Rig rig(ForPart(c.part));
        rig.Enter();
        rig.Inc(c.words + 3);
        rig.Program(0x0ABC);
        EXPECT_EQ(rig.chip().ProgramWord(3), 0x0ABC) << c.part;
        EXPECT_EQ(rig.chip().Part().programWords, unsigned(c.words));
    }
}

TEST(Chip, DataMemoryByTheCountersLowBits) {
    struct Case {
        const char* part;
        unsigned bytes;
    };
    for (const Case& c : {Case{"16F84A", 64}, Case{"16F870", 64}, Case{"16F873", 128},
                          Case{"16F876", 256}}) {
        Rig rig(ForPart(c.part));
        rig.Enter();
        EXPECT_EQ(rig.ReadDataMemory(), 0xFF);
        rig.Inc(c.bytes + 2);
        rig.ProgramData(0x1A5);  // only the low 8 bits are data
        EXPECT_EQ(rig.ReadDataMemory(), 0xA5) << c.part;
        EXPECT_EQ(rig.chip().DataByte(2), 0xA5) << c.part;
        EXPECT_EQ(rig.chip().ProgramWord(c.bytes + 2), 0x3FFF) << c.part;
    }
}

TEST(Chip, ConfigurationSpace) {
    Rig rig(ForPart("16F877"));
    rig.Enter();
    rig.LoadConfig(0x0001);
    rig.Cmd(8);
    rig.link.WaitMs(10);
    rig.Inc(6);
    EXPECT_EQ(rig.Read(), 0x09A0);  // the device ID, fixed
    rig.Program(0);
    EXPECT_EQ(rig.Read(), 0x09A0);
    rig.Inc();
    rig.Program(0x3F72);
    EXPECT_EQ(rig.chip().ConfigWord(0), 0x0001);  // Load Configuration loads the latch too
    EXPECT_EQ(rig.chip().ConfigWord(7), 0x3F72);
}

TEST(Chip, DeviceIdReadsAt0x2006AndTakesNoWrites) {
    struct Case {
        const char* part;
        int id;
    };
    // The 16F84 has none: its reserved location reads like erased memory.
    const Case cases[] = {{"16F84", 0x3FFF},  {"16F84A", 0x0560}, {"16F870", 0x0D00},
                          {"16F871", 0x0D20}, {"16F872", 0x08E0}, {"16F873", 0x0960},
                          {"16F874", 0x0920}, {"16F876", 0x09E0}, {"16F877", 0x09A0}};
    for (const Case& c : cases) {
        Rig rig(ForPart(c.part));
        rig.Enter();
        rig.LoadConfig(0x3FFF);
        rig.Inc(6);
        EXPECT_EQ(rig.Read(), c.id) << c.part;
        rig.Program(0x0000);
        EXPECT_EQ(rig.Read(), c.id) << c.part;
        rig.chip().SetConfigWord(6, 0x1234);  // nor through the state file
        EXPECT_EQ(rig.chip().ConfigWord(6), c.id) << c.part;
    }
}

// The command tables of the programming specifications, written out here from the documents:
// 16F84 (DS30189), 16F84A (DS30262), 16F87X (DS39025). 1 and 7 on the 84s are the steps of
// their code-protection removal.
const std::vector<int> k84Codes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0x0B};
const std::vector<int> k84ACodes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0x0B, 0x18};
const std::vector<int> k87xCodes{0, 1, 2, 3, 4, 5, 6, 7, 8, 0x18};

TEST(Chip, ACodeThePartsDocumentDoesNotListIsClockedInAndIgnored) {
    struct Case {
        const char* part;
        const std::vector<int>& codes;
    };
    for (const Case& c : {Case{"16F84", k84Codes}, Case{"16F84A", k84ACodes},
                          Case{"16F873", k87xCodes}, Case{"16F877", k87xCodes}}) {
        for (int code = 0; code < 64; ++code) {
            if (std::find(c.codes.begin(), c.codes.end(), code) != c.codes.end()) continue;
            Rig rig(ForPart(c.part));
            rig.chip().SetProgramWord(0, 0x0042);
            rig.chip().SetProgramWord(1, 0x0043);
            rig.Enter();
            rig.Cmd(code);
            rig.link.WaitMs(20);
            EXPECT_EQ(rig.chip().Address(), 0) << c.part << " " << code;
            EXPECT_EQ(rig.Read(), 0x0042) << c.part << " " << code;  // the framing in step
            rig.Inc();
            EXPECT_EQ(rig.Read(), 0x0043) << c.part << " " << code;
            EXPECT_EQ(rig.chip().Cycles(), 0u) << c.part << " " << code;
        }
    }
}

TEST(Chip, CommandsTheDocumentsGiveOnePartAndNotAnother) {
    // Begin Programming Only (0x18) programs without erasing (the word ANDs in) on the 16F84A
    // and the 87x; the 16F84 does not know it. The 84s' bulk erases 9 and 0x0B mean nothing to
    // the 87x, whose next Begin Programming then programs the addressed word as usual.
    struct Case {
        const char* part;
        bool programOnly, bulkCommands;
    };
    for (const Case& c : {Case{"16F84", false, true}, Case{"16F84A", true, true},
                          Case{"16F870", true, false}, Case{"16F877", true, false}}) {
        Rig rig(ForPart(c.part));
        rig.chip().SetProgramWord(0, 0x0FF0);
        rig.chip().SetProgramWord(5, 0x0555);
        rig.chip().SetDataByte(0, 0x12);
        rig.Enter();
        rig.Program(0x3C3C, 10, 0x18);
        EXPECT_EQ(rig.chip().ProgramWord(0), c.programOnly ? 0x0C30 : 0x0FF0) << c.part;

        rig.Cmd(2);
        SendData(rig.link, 0x3FFF);
        rig.Cmd(9);
        rig.Cmd(0x0B);
        rig.Cmd(8);
        rig.link.WaitMs(10);
        rig.Run();
        // The 84s: program and data memory erased; the 87x: only word 0 programmed.
        EXPECT_EQ(rig.chip().ProgramWord(0), 0x3FFF) << c.part;
        EXPECT_EQ(rig.chip().ProgramWord(5), c.bulkCommands ? 0x3FFF : 0x0555) << c.part;
        EXPECT_EQ(rig.chip().DataByte(0), c.bulkCommands ? 0xFF : 0x12) << c.part;
    }
}

TEST(Chip, CodeProtectionOnThe84s) {
    for (const char* part : {"16F84", "16F84A"}) {
        // Any clear bit among 13..4 protects; all set is off.
        for (std::uint16_t config : {0x000F, 0x3FEF, 0x1FFF}) {
            Rig rig(ForPart(part));
            rig.chip().SetProgramWord(0, 0x0123);
            rig.chip().SetDataByte(0, 0x45);
            rig.chip().SetConfigWord(7, config);
            rig.Enter();
            EXPECT_EQ(rig.Read(), 0) << part << config;
            EXPECT_EQ(rig.ReadDataMemory(), 0) << part << config;
            rig.Program(0x0000);
            rig.ProgramData(0x00);
            EXPECT_EQ(rig.chip().ProgramWord(0), 0x0123);
            EXPECT_EQ(rig.chip().DataByte(0), 0x45);
            rig.LoadConfig(0);
            rig.Inc(7);
            EXPECT_EQ(rig.Read(), config);  // stays readable
        }
    }
}

TEST(Chip, CodeProtectionRangesOnThe87x) {
    struct Case {
        std::uint16_t config;
        std::uint32_t firstProtected;  // of an 8K part; 8192 = none
        bool dataProtected;
    };
    const Case cases[] = {
        {0x3FFF, 8192, false}, {0x2FEF, 0x1F00, false}, {0x1FDF, 0x1000, false},
        {0x0FCF, 0, false},    {0x3EFF, 8192, true},    {0x3FEF, 0x1F00, false},  // one pair
    };
    for (const Case& c : cases) {
        Rig rig(ForPart("16F877"));
        rig.chip().SetConfigWord(7, c.config);
        for (std::uint32_t a : {0x0000u, 0x0FFFu, 0x1000u, 0x1EFFu, 0x1F00u, 0x1FFFu}) {
            EXPECT_EQ(rig.chip().ProgramProtected(a), a >= c.firstProtected)
                << std::hex << c.config << " " << a;
        }
        EXPECT_EQ(rig.chip().DataProtected(), c.dataProtected) << std::hex << c.config;
    }
    // Through the protocol: the protected upper part reads 0 and refuses writes.
    Rig rig(ForPart("16F873"));
    rig.chip().SetConfigWord(7, 0x1FDF);  // upper half of 4K
    rig.chip().SetProgramWord(0x800, 0x0777);
    rig.Enter();
    rig.Inc(0x7FF);
    rig.Program(0x0001);
    EXPECT_EQ(rig.Read(), 0x0001);
    rig.Inc();
    EXPECT_EQ(rig.Read(), 0);
    rig.Program(0x0002);
    EXPECT_EQ(rig.chip().ProgramWord(0x800), 0x0777);
}

TEST(Chip, ACycleCutShortLeavesTheLocationWrong) {
    struct Case {
        const char* part;
        int waitMs;
        bool right;
    };
    for (const Case& c : {Case{"16F84", 9, false}, Case{"16F84", 10, true},
                          Case{"16F84A", 7, false}, Case{"16F84A", 8, true},
                          Case{"16F877", 7, false}, Case{"16F877", 8, true},
                          Case{"16F84A", 0, false}}) {
        Rig rig(ForPart(c.part));
        rig.Enter();
        rig.Program(0x0155, c.waitMs);
        EXPECT_EQ(rig.Read() == 0x0155, c.right) << c.part << " " << c.waitMs;
        rig.Inc();
        rig.ProgramData(0x66, c.waitMs);
        EXPECT_EQ(rig.ReadDataMemory() == 0x66, c.right) << c.part << " " << c.waitMs;
    }
}

TEST(Chip, LeavingProgrammingModeMidCycleSpoilsIt) {
    Rig rig;
    rig.Enter();
    rig.Program(0x0155, 1);
    rig.Run();
    EXPECT_NE(rig.chip().ProgramWord(0), 0x0155);
}

}  // namespace
}  // namespace zorvik::test
