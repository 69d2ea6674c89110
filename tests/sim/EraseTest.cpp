// Erases and code protection, from Microchip's programming specifications (PIC16F84: DS30189,
// PIC16F84A: DS30262, PIC16F87X: DS39025): every erase takes its time with Vpp held, and only the
// chip erase at the configuration word lifts code protection.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "tests/sim/Rig.h"

namespace zorvik::test {
namespace {

// A chip whose every memory holds something, code-protected or not.
void Fill(sim::Chip& chip, bool protect) {
    const sim::PartInfo& part = chip.Part();
    for (std::uint32_t a = 0; a < part.programWords; ++a) chip.SetProgramWord(a, a & 0x0FFF);
    for (std::uint32_t a = 0; a < part.dataBytes; ++a) chip.SetDataByte(a, a & 0x7F);
    for (unsigned i = 0; i < 4; ++i) chip.SetConfigWord(i, 0x0100 + i);
    if (protect) chip.Protect();
}

// Program words 0 .. k-1 erased and the others as Fill left them: k; -1 when the memory is
// anything else.
int ErasedPrefix(const sim::Chip& chip) {
    const std::uint32_t n = chip.Part().programWords;
    std::uint32_t k = 0;
    while (k < n && chip.ProgramWord(k) == 0x3FFF) ++k;
    for (std::uint32_t a = k; a < n; ++a)
        if (chip.ProgramWord(a) != (a & 0x0FFF)) return -1;
    return static_cast<int>(k);
}

bool DataErased(const sim::Chip& chip) {
    for (std::uint32_t a = 0; a < chip.Part().dataBytes; ++a)
        if (chip.DataByte(a) != 0xFF) return false;
    return true;
}

bool DataAsFilled(const sim::Chip& chip) {
    for (std::uint32_t a = 0; a < chip.Part().dataBytes; ++a)
        if (chip.DataByte(a) != (a & 0x7F)) return false;
    return true;
}

bool Protected(const sim::Chip& chip) {
    return chip.ProgramProtected(chip.Part().programWords - 1) || chip.DataProtected();
}

// The chip erase as the documents give it and both programs send it: Load Configuration,
// seven increments (0x2007), 1, 7, [Load Data 0x3FFF], Begin Programming; then the wait, 1, 7.
void BeginChipErase(Rig& rig, bool loadData = false, int extraCommand = -1) {
    rig.LoadConfig(0x0010);
    rig.Inc(7);
    rig.Cmd(1);
    rig.Cmd(7);
    if (extraCommand >= 0) rig.Cmd(extraCommand);
    if (loadData) {
        rig.Cmd(2);
        SendData(rig.link, 0x3FFF);
    }
    rig.Cmd(8);
}

void ChipErase(Rig& rig, int waitMs, bool loadData = true, int extraCommand = -1) {
    BeginChipErase(rig, loadData, extraCommand);
    rig.link.WaitMs(static_cast<unsigned>(waitMs));
    rig.Cmd(1);
    rig.Cmd(7);
}

int EraseMs(const char* part) { return sim::FindPart(part)->is87x ? 8 : 10; }

TEST(Erase, TheChipEraseTakesEverythingAndProtection) {
    for (const char* part : {"16F84", "16F84A", "16F870", "16F873", "16F877"}) {
        for (bool loadData : {false, true}) {
            Rig rig(ForPart(part));
            Fill(rig.chip(), true);
            rig.Enter();
            ChipErase(rig, EraseMs(part), loadData);
            rig.Run();
            EXPECT_FALSE(Protected(rig.chip())) << part;
            EXPECT_EQ(ErasedPrefix(rig.chip()), int(rig.chip().Part().programWords)) << part;
            EXPECT_TRUE(DataErased(rig.chip())) << part;
            for (unsigned i : {0u, 3u, 7u}) EXPECT_EQ(rig.chip().ConfigWord(i), 0x3FFF) << part;
            EXPECT_EQ(rig.chip().ConfigWord(6), rig.chip().Part().deviceId) << part;
        }
    }
}

TEST(Erase, OnlyAnUnbrokenSequenceAtTheConfigurationWordErases) {
    // A known command between the setup commands and Begin Programming breaks the sequence:
    // Begin Programming is then an ordinary cycle of 0x2007 (refused: protected chip). A code
    // the part does not know is ignored and breaks nothing.
    struct Case {
        int extra;
        bool erases;
    };
    for (const Case& c : {Case{6, false}, Case{4, false}, Case{1, false}, Case{0x3F, true},
                          Case{0x11, true}}) {
        Rig rig(ForPart("16F877"));
        Fill(rig.chip(), true);
        rig.Enter();
        ChipErase(rig, 8, true, c.extra);
        rig.Run();
        EXPECT_EQ(ErasedPrefix(rig.chip()), c.erases ? 8192 : 0) << c.extra;
        EXPECT_EQ(Protected(rig.chip()), !c.erases) << c.extra;
    }
    // The 84s know 1 and 7 only at the configuration word: in program memory they do
    // nothing, and Begin Programming programs the addressed word.
    Rig rig;
    Fill(rig.chip(), false);
    rig.Enter();
    rig.Cmd(1);
    rig.Cmd(7);
    rig.Program(0x0055);
    EXPECT_EQ(rig.chip().ProgramWord(0), 0x0055);
    EXPECT_EQ(rig.chip().ProgramWord(1), 0x0001);
}

TEST(Erase, ACutShortChipEraseLeavesThePartReachedErasedAndProtectionOn) {
    // Cut by the next command (clocked in before the time), by Vpp dropped or by reset. The
    // erase goes through program memory first and lifts protection only at its end, so a
    // chip whose erase was cut short is still protected, and erased in proportion to the time
    // it had.
    struct Case {
        const char* part;
        int waitMs;
        const char* cut;
    };
    const Case cases[] = {
        {"16F84A", 0, "command"}, {"16F84A", 4, "command"}, {"16F84A", 6, "vpp"},
        {"16F84A", 9, "reset"},   {"16F84", 5, "command"},  {"16F877", 4, "vpp"},
        {"16F877", 7, "command"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.part) + " " + std::to_string(c.waitMs) + " ms, " + c.cut);
        Rig rig(ForPart(c.part));
        Fill(rig.chip(), true);
        rig.Enter();
        BeginChipErase(rig);
        rig.link.WaitMs(static_cast<unsigned>(c.waitMs));
        if (std::string(c.cut) == "command")
            rig.Cmd(1);
        else if (std::string(c.cut) == "vpp")
            rig.Run();
        else
            rig.link.Write(kLogicalHold);
        rig.Run();
        const sim::PartInfo& part = rig.chip().Part();
        EXPECT_TRUE(Protected(rig.chip()));
        // All the locations of the erase: program and data memory and the configuration
        // locations (0x2000..0x2005, 0x2007).
        const double total = part.programWords + part.dataBytes + 7;
        const double expected = total * c.waitMs / EraseMs(c.part);
        const int k = ErasedPrefix(rig.chip());
        ASSERT_GE(k, 0);
        EXPECT_NEAR(k, std::min<double>(expected, part.programWords), 0.01 * total + 1);
        EXPECT_EQ(rig.chip().ConfigWord(0), 0x0100);
    }
    // Given its full time it is whole, however the session then ends.
    Rig rig;
    Fill(rig.chip(), true);
    rig.Enter();
    BeginChipErase(rig);
    rig.link.WaitMs(10);
    rig.Run();
    EXPECT_FALSE(Protected(rig.chip()));
    EXPECT_TRUE(DataErased(rig.chip()));
}

// The bulk erases that leave code protection as it is: the 84s' Bulk Erase Program Memory (9)
// and Data Memory (0x0B), each done by the next Begin Programming; the 87x's setup 1 / setup 2
// sequence with the counter in program memory, for the memory of the last Load Data.
struct Bulk {
    const char* name;
    const char* part;
    std::function<void(Rig&)> send;  // up to and including Begin Programming
    bool program, data, ids;         // what an unprotected chip loses
};

void LoadThenBegin(Rig& rig, int load, std::initializer_list<int> commands) {
    rig.Cmd(load);
    SendData(rig.link, 0x3FFF);
    for (int c : commands) rig.Cmd(c);
}

const Bulk kBulks[] = {
    {"84A program", "16F84A", [](Rig& r) { LoadThenBegin(r, 2, {9, 8}); }, true, false, false},
    {"84A program at 0x2000", "16F84A",
     [](Rig& r) {
         r.LoadConfig(0x3FFF);
         LoadThenBegin(r, 2, {9, 8});
     },
     true, false, true},
    {"84A data", "16F84A", [](Rig& r) { LoadThenBegin(r, 3, {0x0B, 8}); }, false, true, false},
    {"84 program", "16F84", [](Rig& r) { LoadThenBegin(r, 2, {9, 8}); }, true, false, false},
    {"877 program", "16F877", [](Rig& r) { LoadThenBegin(r, 2, {1, 7, 8}); }, true, false, false},
    {"877 data", "16F877", [](Rig& r) { LoadThenBegin(r, 3, {1, 7, 8}); }, false, true, false},
    {"873 at 0x2003", "16F873",
     [](Rig& r) {
         r.LoadConfig(0x3FFF);
         r.Inc(3);
         LoadThenBegin(r, 2, {1, 7, 8});
     },
     false, false, false},
};

TEST(Erase, BulkErasesTakeTheirTimeAndNeverLiftProtection) {
    for (const Bulk& b : kBulks) {
        SCOPED_TRACE(b.name);
        const int eraseMs = EraseMs(b.part);
        // Unprotected, given the time: what the document says goes, and only that.
        Rig rig(ForPart(b.part));
        Fill(rig.chip(), false);
        rig.Enter();
        b.send(rig);
        rig.link.WaitMs(static_cast<unsigned>(eraseMs));
        rig.Run();
        EXPECT_EQ(ErasedPrefix(rig.chip()), b.program ? int(rig.chip().Part().programWords) : 0);
        EXPECT_EQ(DataErased(rig.chip()), b.data);
        EXPECT_EQ(DataAsFilled(rig.chip()), !b.data);
        EXPECT_EQ(rig.chip().ConfigWord(0), b.ids ? 0x3FFF : 0x0100);

        // Cut short at half its time: half of it done.
        Rig cut(ForPart(b.part));
        Fill(cut.chip(), false);
        cut.Enter();
        b.send(cut);
        cut.link.WaitMs(static_cast<unsigned>(eraseMs / 2));
        cut.Run();
        if (b.program) {
            EXPECT_NEAR(ErasedPrefix(cut.chip()), cut.chip().Part().programWords / 2.0,
                        0.01 * cut.chip().Part().programWords + 1);
        }
        if (b.data) {
            EXPECT_FALSE(DataErased(cut.chip()) || DataAsFilled(cut.chip()));
        }

        // Protected: nothing erased, still protected.
        Rig locked(ForPart(b.part));
        Fill(locked.chip(), true);
        locked.Enter();
        b.send(locked);
        locked.link.WaitMs(static_cast<unsigned>(eraseMs));
        locked.Run();
        EXPECT_TRUE(Protected(locked.chip()));
        EXPECT_EQ(ErasedPrefix(locked.chip()), 0);
        EXPECT_TRUE(DataAsFilled(locked.chip()));
    }
}

TEST(Erase, ThePartly87xProtectedChipKeepsItsProtectedWordsInABulkErase) {
    Rig rig(ForPart("16F873"));
    Fill(rig.chip(), false);
    rig.chip().SetConfigWord(7, 0x1FDF);  // the upper half of 4K
    rig.Enter();
    LoadThenBegin(rig, 2, {1, 7, 8});
    rig.link.WaitMs(8);
    rig.Run();
    EXPECT_EQ(rig.chip().ProgramWord(0x7FF), 0x3FFF);
    EXPECT_EQ(rig.chip().ProgramWord(0x800), 0x0800);
    EXPECT_EQ(rig.chip().ConfigWord(7), 0x1FDF);
}

TEST(Erase, NothingButTheChipEraseTakesProtectionOff) {
    // Programming the configuration word with all 1s, by Begin Programming and by Begin
    // Programming Only (which the 16F84 ignores): the CP bits stay cleared.
    for (const char* part : {"16F84A", "16F84", "16F877"}) {
        Rig rig(ForPart(part));
        Fill(rig.chip(), true);
        const std::uint16_t config = rig.chip().ConfigWord(7);
        rig.Enter();
        rig.LoadConfig(0x3FFF);
        rig.Inc(7);
        rig.Program(0x3FFF);
        rig.Program(0x3FFF, 10, 0x18);
        EXPECT_EQ(rig.chip().ConfigWord(7), config) << part;
        EXPECT_TRUE(Protected(rig.chip())) << part;
    }
}

}  // namespace
}  // namespace zorvik::test
