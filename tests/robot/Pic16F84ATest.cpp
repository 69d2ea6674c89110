// What the data sheet (DS35007) defines and gpsim does not model, or models otherwise: checked
// against the data sheet's own words. Everything gpsim does model is in the lockstep tests.
#include "robot/Pic16F84A.h"
#include "robot/PicImage.h"
#include "image/ProgramImage.h"
#include "tests/robot/Gpsim.h"

#include <gtest/gtest.h>

namespace zorvik::robot {
namespace {

constexpr std::uint8_t kStatus = 0x03, kIntcon = 0x0B;

// A chip running `body` (assembled with gpasm; `config` the __config expression).
Pic16F84A Chip(const std::string& body, const std::string& config = "_XT_OSC & _WDT_OFF & _CP_OFF") {
    return Pic16F84A(testing::ImageFromHex(testing::Assemble(
        "        processor 16f84a\n        include <p16f84a.inc>\n        errorlevel -302, -224\n"
        "        __config " + config + "\n        org 0\n" + body + "\n        end\n")));
}

// Runs until the program reaches its "goto $" (at most 100000 instructions).
void RunToEnd(Pic16F84A& pic) {
    for (int i = 0; i < 100000; ++i) {
        const std::uint16_t pc = pic.Pc();
        pic.Step();
        if (pic.Pc() == pc) return;   // "goto $"
    }
}

struct StatusCase {
    const char* code;
    std::uint8_t status;
};

void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.code; }

class ResultsIntoStatus : public ::testing::TestWithParam<StatusCase> {};

// "If the STATUS register is the destination for an instruction that affects the Z, DC or C
// bits, then the write to these three bits is disabled"; TO and PD are never writable.
TEST_P(ResultsIntoStatus, KeepTheFlagsTheInstructionSets) {
    Pic16F84A pic = Chip(std::string("        bsf STATUS,C\n        bsf STATUS,DC\n") + GetParam().code +
                         "\n        goto $\n");
    RunToEnd(pic);
    EXPECT_EQ(pic.File(kStatus), GetParam().status) << GetParam().code;
}

INSTANTIATE_TEST_SUITE_P(
    DataSheet, ResultsIntoStatus,
    ::testing::Values(StatusCase{"        clrf STATUS", 0x1F},   // 000u u1uu
                      StatusCase{"        movlw 0x04\n        iorwf STATUS,F", 0x1B},   // Z from result 0x07|.. != 0
                      StatusCase{"        rrf STATUS,F", 0x9B},   // IRP from C, C from bit 0, Z/DC kept
                      StatusCase{"        movlw 0x00\n        movwf STATUS", 0x18},   // a plain write
                      StatusCase{"        swapf STATUS,F", 0xB9},   // no flags: all bits but TO/PD
                      StatusCase{"        bcf STATUS,NOT_TO\n        bcf STATUS,NOT_PD", 0x1B},
                      StatusCase{"        bsf STATUS,IRP\n        bcf STATUS,C", 0x9A}));

TEST(Registers, UnimplementedLocationsReadZeroAndKeepNothing) {
    Pic16F84A pic = Chip(
        "        movlw 0x50\n        movwf FSR\n        movlw 0x55\n        movwf INDF\n"
        "        movf INDF,W\n        movwf 0x20\n"
        "        movlw 0xD0\n        movwf FSR\n        movlw 0x66\n        movwf INDF\n"
        "        movf INDF,W\n        movwf 0x21\n"
        "        movlw 0x87\n        movwf FSR\n        movf INDF,W\n        movwf 0x22\n"
        "        movlw 0x8C\n        movwf FSR\n        movlw 0x77\n        movwf INDF\n"   // 0x8C is 0x0C
        "        bsf STATUS,RP0\n        movlw 0xFF\n        movwf TRISA\n        movf TRISA,W\n"
        "        movwf 0x23\n        movf EECON2,W\n        bcf STATUS,RP0\n        movwf 0x24\n"
        "        goto $\n");
    RunToEnd(pic);
    EXPECT_EQ(pic.File(0x20), 0);
    EXPECT_EQ(pic.File(0x21), 0);
    EXPECT_EQ(pic.File(0x22), 0);
    EXPECT_EQ(pic.File(0x0C), 0x77);
    EXPECT_EQ(pic.File(0x23), 0x1F);   // TRISA has five bits
    EXPECT_EQ(pic.File(0x24), 0);      // EECON2 is no register
}

// Eight levels; the ninth call overwrites the first return address, so the ninth return comes
// back to the second call's return address. PCLATH<4:3> select pages a 1K part does not have:
// the program counter wraps into the 1K words.
TEST(ProgramCounter, StackWrapsAndPagesWrap) {
    Pic16F84A pic = Chip(
        "        movlw 0x18\n        movwf PCLATH\n        call level\n"
        "        movlw 0xEE\n        goto $\n"   // the first return address, lost
        "level   incf 0x20,F\n        movlw 9\n        subwf 0x20,W\n        btfss STATUS,Z\n"
        "        call level\n        incf 0x21,F\n        movlw d'12'\n        subwf 0x21,W\n"
        "        btfsc STATUS,Z\n        goto $\n        return\n");
    RunToEnd(pic);
    EXPECT_EQ(pic.File(0x20), 9);
    EXPECT_EQ(pic.File(0x21), 12);   // returns keep landing inside "level"
    EXPECT_NE(pic.W(), 0xEE);
}

// "When an interrupt is responded to, the GIE bit is cleared" (gpsim keeps it set).
TEST(Interrupts, ServiceRoutineRunsWithGieClear) {
    Pic16F84A pic = Chip(
        "        goto start\n        org 4\n        movf INTCON,W\n        movwf 0x20\n        goto $\n"
        "start   movlw 0x88\n        option\n        movlw 0xA0\n        movwf INTCON\n        goto $\n");
    pic.Run(600, false);
    EXPECT_EQ(pic.File(0x20), 0x24);   // T0IE and T0IF, GIE clear
    EXPECT_EQ(pic.StackDepth(), 1);
}

TEST(Resets, PowerOnMclrAndWatchdogSetTheDataSheetValues) {
    Pic16F84A pic = Chip(
        "        incf 0x20,F\n        movlw 0x88\n        option\n        movlw 0x07\n        movwf PCLATH\n"
        "        movlw 0x20\n        movwf INTCON\n        clrf TMR0\n        goto $\n",
        "_XT_OSC & _WDT_ON & _CP_OFF");
    EXPECT_EQ(pic.File(kStatus), 0x18);
    EXPECT_EQ(pic.File(0x01, true), 0xFF);   // OPTION
    EXPECT_EQ(pic.File(0x05, true), 0x1F);
    EXPECT_EQ(pic.File(0x06, true), 0xFF);
    EXPECT_EQ(pic.File(kIntcon), 0);
    pic.Run(1000, false);
    EXPECT_EQ(pic.File(0x0A), 0x07);
    EXPECT_NE(pic.File(kIntcon) & 0x04, 0);   // T0IF up before the watchdog fires
    pic.Run(Pic16F84A::kWatchdogCycles + 100, false);
    // Watchdog reset: PC 0 again (and run once more: 0x20 counts the starts), TO = 0, PD as it
    // was; OPTION, TRIS, PCLATH and INTCON (but RBIF) back to their reset values.
    EXPECT_EQ(pic.File(0x20), 2);
    EXPECT_EQ(pic.File(kStatus) & 0x18, 0x08);
    pic.Mclr();
    EXPECT_EQ(pic.Pc(), 0);
    EXPECT_EQ(pic.File(0x20), 2);            // RAM keeps its contents
    EXPECT_EQ(pic.File(kStatus) & 0x18, 0x08);   // TO/PD unchanged by MCLR while running
    EXPECT_EQ(pic.File(0x0A), 0);
    EXPECT_EQ(pic.File(kIntcon), 0);
    EXPECT_EQ(pic.File(0x01, true), 0xFF);
}

// The EECON2 sequence (0x55, 0xAA, then WR) with WREN starts a write that takes 4 ms; EEIF and
// the cell follow only then. Anything else writes nothing, and a reset during a write sets
// WRERR and leaves the cell.
TEST(Eeprom, WritesOnlyThroughTheSequenceAndTakeTheirTime) {
    const std::string write =
        "        movlw 0x05\n        movwf EEADR\n        movlw 0xC3\n        movwf EEDATA\n"
        "        bsf STATUS,RP0\n        bsf EECON1,WREN\n        movlw 0x55\n        movwf EECON2\n"
        "        movlw 0xAA\n        movwf EECON2\n        bsf EECON1,WR\n        bcf STATUS,RP0\n";
    Pic16F84A pic = Chip(write + "        goto $\n");
    pic.Run(100, false);
    EXPECT_NE(pic.File(0x08, true) & 0x02, 0);   // WR
    EXPECT_EQ(pic.Eeprom(5), 0xFF);
    pic.Run(Pic16F84A::kEepromWriteCycles, false);
    EXPECT_EQ(pic.Eeprom(5), 0xFF);               // not quite 4 ms yet
    pic.Run(Pic16F84A::kEepromWriteCycles + 20, false);
    EXPECT_EQ(pic.Eeprom(5), 0xC3);
    EXPECT_EQ(pic.File(0x08, true) & 0x12, 0x10);   // WR clear, EEIF set

    std::string broken = write;
    broken.replace(broken.find("0xAA"), 4, "0xAB");
    Pic16F84A wrong = Chip(broken + "        goto $\n");
    wrong.Run(10000, false);
    EXPECT_EQ(wrong.Eeprom(5), 0xFF);
    EXPECT_EQ(wrong.File(0x08, true) & 0x12, 0);

    std::string noWren = write;
    noWren.replace(noWren.find("bsf EECON1,WREN"), 15, "nop");
    Pic16F84A off = Chip(noWren + "        goto $\n");
    off.Run(10000, false);
    EXPECT_EQ(off.Eeprom(5), 0xFF);

    Pic16F84A cut = Chip(write + "        goto $\n");
    cut.Run(1000, false);
    cut.Mclr();
    EXPECT_NE(cut.File(0x08, true) & 0x08, 0);   // WRERR
    cut.Run(Pic16F84A::kEepromWriteCycles + 500, false);
    EXPECT_EQ(cut.Eeprom(5), 0xFF);   // (the program's second write is still under way)
}

// The end of a write raises EEIF, an interrupt with EEIE and GIE, which also ends a SLEEP.
TEST(Eeprom, TheEndOfAWriteInterruptsAndWakes) {
    Pic16F84A pic = Chip(
        "        goto start\n        org 4\n        incf 0x21,F\n        bsf STATUS,RP0\n"
        "        bcf EECON1,EEIF\n        bcf STATUS,RP0\n        retfie\n"
        "start   movlw 0xC0\n        movwf INTCON\n        movlw 0x3F\n        movwf EEADR\n"
        "        bsf STATUS,RP0\n        bsf EECON1,WREN\n        movlw 0x55\n        movwf EECON2\n"
        "        movlw 0xAA\n        movwf EECON2\n        bsf EECON1,WR\n        bcf STATUS,RP0\n"
        "        sleep\n        incf 0x20,F\n        goto $\n");
    pic.Run(Pic16F84A::kEepromWriteCycles, false);
    EXPECT_TRUE(pic.Sleeping());
    pic.Run(Pic16F84A::kEepromWriteCycles + 100, false);
    EXPECT_FALSE(pic.Sleeping());
    EXPECT_EQ(pic.File(0x20), 1);
    EXPECT_EQ(pic.File(0x21), 1);
    EXPECT_EQ(pic.Eeprom(0x3F), 0x00);   // EEDATA was 0
}

// Pins: TRIS decides; RA4 only pulls low; undriven inputs read 0, or 1 on RB with the weak
// pull-ups (which an output pin does not have); the chip wins over outside levels on its
// outputs; Run stops right after an instruction that changes what the chip drives, only then.
TEST(Pins, LevelsFollowTrisOpenDrainAndPullUps) {
    Pic16F84A pic = Chip(
        "        bsf STATUS,RP0\n        movlw 0x0F\n        movwf TRISB\n        movlw 0x0B\n"
        "        movwf TRISA\n        bcf OPTION_REG,NOT_RBPU\n        bcf STATUS,RP0\n"
        "        movlw 0x14\n        movwf PORTA\n"   // RA2 high, RA4 latch 1: released
        "        movlw 0xA0\n        movwf PORTB\n        movwf PORTB\n        movlw 0x50\n"
        "        movwf PORTB\n        clrf PORTA\n        goto $\n");
    std::uint64_t stops[8] = {};
    int n = 0;
    while (n < 8 && pic.Cycles() < 100) {
        pic.Run(100, true);
        if (pic.Cycles() < 100) stops[n++] = pic.PinChangeCycle();
        if (n == 4) {
            // After "movwf PORTB" (0xA0): RB7/RB5 high, RB4/RB6 low, RB3:0 pulled up.
            EXPECT_EQ(pic.OutputsB(), 0xF0);
            EXPECT_EQ(pic.LevelsB(), 0xAF);
            EXPECT_EQ(pic.OutputsA(), 0x04);   // RA2 only: RA4 released
            EXPECT_EQ(pic.LevelsA() & 0x14, 0x04);
            pic.SetExternal(0x10, 0x10, 0x0F, 0xFF);   // RA4 pulled high, RB driven from outside
            EXPECT_EQ(pic.LevelsA() & 0x10, 0x10);
            EXPECT_EQ(pic.LevelsB(), 0xAF);   // outputs win; inputs read 0x0F from outside
            pic.SetExternal(0x00, 0x00, 0x00, 0x0E);
            EXPECT_EQ(pic.LevelsB(), 0xA0 | 0x01);   // RB0 pulled up, RB3:1 driven low
        }
    }
    // TRISB, TRISA, (pull-ups: inputs only, no stop), PORTA, PORTB 0xA0, (the same again: no
    // stop), 0x50, PORTA.
    EXPECT_EQ(n, 6);
    EXPECT_EQ(stops[0], 2u);
    EXPECT_EQ(stops[3], 10u);
    EXPECT_EQ(stops[4], 13u);
    EXPECT_EQ(pic.LevelsA() & 0x10, 0);   // RA4 now pulls low
    EXPECT_EQ(pic.OutputsA(), 0x14);
}

TEST(Sleep, SleepsUntilAnEdgeOnIntThenServesIt) {
    Pic16F84A pic = Chip(
        "        goto start\n        org 4\n        incf 0x21,F\n        bcf INTCON,INTF\n        retfie\n"
        "start   movlw 0x90\n        movwf INTCON\n        sleep\n        incf 0x20,F\n        goto $\n");
    pic.Run(50000, false);
    EXPECT_TRUE(pic.Sleeping());
    EXPECT_EQ(pic.Cycles(), 50000u);   // asleep, time still passes
    EXPECT_EQ(pic.File(kStatus) & 0x18, 0x10);   // TO = 1, PD = 0
    pic.SetExternal(0, 0, 0x01, 0x01);            // rising edge on RB0/INT
    pic.Run(50010, false);
    EXPECT_FALSE(pic.Sleeping());
    EXPECT_EQ(pic.File(0x20), 1);   // the instruction after SLEEP first
    EXPECT_EQ(pic.File(0x21), 1);   // then the interrupt
}

// "If an enabled interrupt flag is set before SLEEP executes, SLEEP completes as a NOP": the
// watchdog is not cleared and TO and PD stay as they were.
TEST(Sleep, WithAnEnabledFlagAlreadyUpIsANop) {
    Pic16F84A pic = Chip(
        "        movlw 0x88\n        option\n"   // the watchdog without prescaler
        "        movlw 0x10\n        movwf INTCON\n        bsf INTCON,INTF\n"   // INTE, flag up
        "        clrwdt\n        goto wait\nwait    movlw d'200'\n        movwf 0x20\n"
        "loop    decfsz 0x20,F\n        goto loop\n        sleep\n        incf 0x21,F\n        goto $\n",
        "_XT_OSC & _WDT_ON & _CP_OFF");
    RunToEnd(pic);
    EXPECT_FALSE(pic.Sleeping());
    EXPECT_EQ(pic.File(0x21), 1);
    EXPECT_EQ(pic.File(kStatus) & 0x18, 0x18);   // TO = 1, PD = 1: as CLRWDT left them
    // The watchdog runs from the CLRWDT (cycle 5), not from the SLEEP some 600 cycles later.
    pic.Run(5 + Pic16F84A::kWatchdogCycles + 4, false);
    EXPECT_EQ(pic.File(kStatus) & 0x18, 0x08) << "no watchdog reset yet";   // TO = 0
}

// The data sheet's TMR0 timing figures: after "MOVWF TMR0" the three following cycles read the
// new value NT0 and the fourth NT0 + 1; with the prescaler at 1:2, four cycles read NT0.
TEST(Tmr0, AWriteHoldsTheCountAsTheTimingFiguresShow) {
    struct Case {
        const char* option;
        std::vector<std::uint8_t> reads;   // in the cycles after the write's own
    };
    for (const Case& c : {Case{"0x88", {0x40, 0x40, 0x40, 0x41, 0x42, 0x43}},
                          Case{"0x80", {0x40, 0x40, 0x40, 0x40, 0x41, 0x41, 0x42}}}) {
        Pic16F84A pic = Chip(std::string("        movlw ") + c.option +
                             "\n        option\n        movlw 0x40\n        movwf TMR0\n" +
                             "        nop\n        nop\n        nop\n        nop\n        nop\n"
                             "        nop\n        nop\n        nop\n        goto $\n");
        while (pic.Pc() != 4) pic.Step();
        for (std::size_t i = 0; i < c.reads.size(); ++i, pic.Step())
            EXPECT_EQ(pic.File(0x01), c.reads[i]) << "option " << c.option << ", cycle " << i + 1;
    }
}

// The data sheet's interrupt timing figures: an interrupt is sampled at the start of each cycle;
// the instruction running in the cycle that first sees it completes, two dummy cycles follow,
// and 0004h runs in the third cycle after (a two-cycle instruction's second cycle overlaps the
// first dummy). T0IF rises in the cycle before TMR0 reads 00h, so the routine reads 02h.
struct EntryCase {
    const char* name;
    const char* setup;        // after "start", before the run of INCF 0x20
    std::uint64_t edgeAt;     // a rising edge on RB0/INT at this cycle (0: none)
    std::uint64_t entry;      // the cycle 0004h runs in
    std::uint8_t counted;     // INCF 0x20 run before it
};

void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }

class InterruptEntry : public ::testing::TestWithParam<EntryCase> {};

TEST_P(InterruptEntry, FollowsTheTimingFigures) {
    const EntryCase& c = GetParam();
    std::string incs;
    for (int i = 0; i < 300; ++i) incs += "        incf 0x20,F\n";
    Pic16F84A pic = Chip(std::string("        goto start\n        org 4\n        movf TMR0,W\n") +
                         "        movwf 0x21\n        incf 0x22,F\n        retfie\nstart\n" + c.setup +
                         incs + "        goto $\n");
    while (pic.Pc() != 4 && pic.Cycles() < 2000) {
        if (pic.Cycles() == c.edgeAt) pic.SetExternal(0, 0, 0x01, 0x01);
        pic.Step();
    }
    EXPECT_EQ(pic.Cycles(), c.entry);
    EXPECT_EQ(pic.File(0x20), c.counted);
    if (std::string(c.name) == "tmr0") {
        pic.Step();
        EXPECT_EQ(pic.W(), 0x02);   // the routine's first read of TMR0
    }
}

// goto start takes cycles 0-1, so the setup starts at cycle 2.
INSTANTIATE_TEST_SUITE_P(
    DataSheet, InterruptEntry,
    ::testing::Values(
        // F0h written in cycle 7 and held in 8-10: FFh read in 25, 00h in 26; T0IF from 25.
        EntryCase{"tmr0", "        movlw 0x88\n        option\n        movlw 0xA0\n        movwf INTCON\n"
                          "        movlw 0xF0\n        movwf TMR0\n", 0, 28, 18},
        // The edge at the start of cycle 50: the INCF of cycle 50 still runs.
        EntryCase{"int_pin", "        movlw 0x90\n        movwf INTCON\n", 0x32, 53, 47},
        // The flag set by an instruction in cycle 4 is sampled in cycle 5, whose INCF runs.
        EntryCase{"flag_set_by_program", "        movlw 0x90\n        movwf INTCON\n        bsf INTCON,INTF\n",
                  0, 8, 1},
        // GIE set in cycle 5 with INTF up: the same.
        EntryCase{"gie_set_with_flag_up", "        movlw 0x12\n        movwf INTCON\n        nop\n"
                                          "        bsf INTCON,GIE\n", 0, 9, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// RETFIE with the flag still up: no instruction of the main line between, and 0004h again in
// the third cycle after RETFIE's second. Waking from SLEEP: the instruction after SLEEP runs,
// then the same two dummy cycles.
TEST(Interrupts, AfterRetfieAndAfterWakingTheSameTwoDummyCycles) {
    Pic16F84A again = Chip(
        "        goto start\n        org 4\n        incf 0x21,F\n        retfie\n"
        "start   movlw 0x90\n        movwf INTCON\n        bsf INTCON,INTF\n        incf 0x20,F\n"
        "        incf 0x20,F\n        goto $\n");
    std::vector<std::uint64_t> entries;
    while (entries.size() < 3) {
        again.Step();
        if (again.Pc() == 4) entries.push_back(again.Cycles());
    }
    EXPECT_EQ(entries[1] - entries[0], 5u);   // INCF, RETFIE (2), two dummy cycles
    EXPECT_EQ(entries[2] - entries[1], 5u);
    EXPECT_EQ(again.File(0x20), 1);

    Pic16F84A asleep = Chip(
        "        goto start\n        org 4\n        goto $\n"
        "start   movlw 0x90\n        movwf INTCON\n        sleep\n        incf 0x20,F\n        incf 0x20,F\n"
        "        goto $\n");
    asleep.Run(100, false);
    ASSERT_TRUE(asleep.Sleeping());
    asleep.SetExternal(0, 0, 0x01, 0x01);   // woken at cycle 100
    while (asleep.Pc() != 4) asleep.Step();
    EXPECT_EQ(asleep.Cycles(), 103u);
    EXPECT_EQ(asleep.File(0x20), 1);
}

TEST(PicImage, FromTheMainProgramsImage) {
    zorvik::ProgramImage main;
    zorvik::ResetImage(main);
    main.ImageWords[1] = 0x3FFF + 0x4000;   // a loaded word beyond 14 bits
    main.ImageWords[2] = 0x2802;
    main.ConfigWords[7] = 0x3FF1;
    const PicImage image = ImageFromProgram(main);
    EXPECT_EQ(image.program[0], 0x0000);
    EXPECT_EQ(image.program[1], 0x3FFF);
    EXPECT_EQ(image.program[2], 0x2802);
    EXPECT_EQ(image.program[1023], 0x3FFF);
    EXPECT_EQ(image.config, 0x3FF1);
    EXPECT_EQ(image.eeprom[63], 0xFF);
}

}  // namespace
}  // namespace zorvik::robot
