// The main window's chip buttons against a simulated writer that goes wrong: the board pulled at
// many points of a write, a read back and a reset; words that verify only after N programming
// cycles; a sense input stuck at either level; a code-protected chip; an empty socket. Each click
// must return, show the status line the case calls for, and leave the chip as the traffic that
// reached it leaves it.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <QToolButton>

#include <set>

#include "Fixture.h"
#include "app/Widgets.h"
#include "editor/Beep.h"
#include "platform/SimPortIo.h"
#include "sim/Board.h"
#include "tests/common/LosingPortIo.h"
#include "tests/romwriter/Hex.h"

namespace {

namespace sim = zorvik::sim;
using zorvik::test::Record;
using zorvik::test::ReplacedPrefix;

const QString kCheck = QStringLiteral("接続を確認ください");
const QString kProtected = QStringLiteral("書き込めません");
const QString kFailed = QStringLiteral("書き込みに失敗しました");
const QString kWrongPart = QStringLiteral("まいこんの しゅるいが ちがうので かきこめません");
const QString kWritten = QStringLiteral("書き込みました");

constexpr int kWords = 200;  // the image's words 0..199; the chip's others are never sent

struct Memories {
    std::vector<std::uint16_t> program = std::vector<std::uint16_t>(1024);
    std::vector<std::uint16_t> config = std::vector<std::uint16_t>(8);
    bool operator==(const Memories&) const = default;
};

// What the chip held before, and what the object file wants: every word differs, and none is
// 0 or 0x3FFF, so that a board that reads all 0s or all 1s matches nothing.
Memories OldChip() {
    Memories m;
    for (int a = 0; a < 1024; ++a) m.program[a] = static_cast<std::uint16_t>(0x1000 + a);
    for (int k = 0; k < 8; ++k) m.config[k] = k < 4 ? static_cast<std::uint16_t>(0x0100 + k) : 0x3FFF;
    m.config[6] = 0x0560;  // the 16F84A's device ID, which no write changes
    return m;
}

Memories Wanted() {
    Memories m = OldChip();
    for (int a = 0; a < kWords; ++a) m.program[a] = static_cast<std::uint16_t>(0x2000 + a);
    for (int k = 0; k < 4; ++k) m.config[k] = static_cast<std::uint16_t>(0x0200 + k);
    m.config[7] = 0x3FF1;
    return m;
}

std::string ObjectFile() {
    const Memories w = Wanted();
    std::string text;
    for (int a = 0; a < kWords; a += 8) text += Record(a, {w.program.begin() + a, w.program.begin() + a + 8});
    return text + Record(0x2000, w.config);
}

class ChipFaults : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        zorvik::SetBeep([this] { ++beeps; });
        WriteFile(Path("prog.obj"), ObjectFile());
    }
    void TearDown() override {
        zorvik::SetBeep({});
        AppTest::TearDown();
    }
    // A fresh main window over a fresh board whose chip holds `held`; the writer found, the
    // object file loaded.
    void Start(sim::Options o = {}, const Memories& held = OldChip(), long long loseAfter = -1) {
        form.reset();
        Link.reset();
        losing.reset();
        o.virtualClock = true;
        o.followRealTime = false;
        std::string error;
        auto s = zorvik::MakeSimPortIo(o, error);
        ASSERT_TRUE(s) << error;
        board = &s->Board();
        io = std::move(s);
        if (sim::Chip* c = board->GetChip()) {
            for (int a = 0; a < 1024; ++a) c->SetProgramWord(a, held.program[a]);
            for (int k = 0; k < 8; ++k) c->SetConfigWord(k, held.config[k]);
            if (o.protect) c->Protect();
        }
        losing = std::make_unique<zorvik::test::LosingPortIo>(*io, loseAfter);
        MakeOver(*losing);
        form->FormActivate();
        form->Edit1->setText("prog.obj");
        form->LoadObj(CurrentFile);
        ASSERT_EQ(Image.LastLoadedIndex, kWords - 1);
        beeps = 0;
    }
    // A fresh window whose writer goes after `n` more writes: the board's own vanish, which its
    // backend reports, or silently, as a printer port says nothing of a pulled cable.
    void StartCut(long long n, bool silent) {
        Start();
        if (silent)
            losing->LoseAfter(n, true);
        else
            board->VanishAfterWrites(n);
    }
    Memories Chip() {
        Memories m;
        for (int a = 0; a < 1024; ++a) m.program[a] = board->GetChip()->ProgramWord(a);
        for (int k = 0; k < 8; ++k) m.config[k] = board->GetChip()->ConfigWord(k);
        return m;
    }
    // Board writes of one click on a fresh window and board.
    std::uint64_t Writes(void (TZor10Form1::*click)()) {
        Start();
        const std::uint64_t before = board->Writes();
        (form.get()->*click)();
        return board->Writes() - before;
    }

    sim::Board* board = nullptr;
    std::unique_ptr<zorvik::test::LosingPortIo> losing;
    int beeps = 0;
};

// The system code is for the PIC16F84A: the write reads the device ID first and writes nothing
// to any other part. A chip without an ID (an old PIC16F84) is written as before.
TEST_F(ChipFaults, WriteRefusesAPartOtherThanThe16F84A) {
    // (Every ID a part may answer, revisions and unknown parts included, is in the unit test of
    // IdentifyDevice.)
    struct Case {
        const char* chip;
        bool refused;
    } cases[] = {{"16F877", true}, {"16F870", true}, {"16F84A", false}, {"16F84", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chip);
        sim::Options o;
        o.part = sim::FindPart(c.chip);
        Start(o);
        const Memories held = Chip();
        form->BtnWriteClick();
        if (c.refused) {
            EXPECT_EQ(form->Memo2->text(), kWrongPart);
            EXPECT_EQ(Chip(), held);
            EXPECT_EQ(board->GetChip()->Cycles(), 0u);
            EXPECT_EQ(beeps, 0);
        } else {
            EXPECT_EQ(form->Memo2->text(), kWritten);
            EXPECT_EQ(Chip().program, Wanted().program);
            EXPECT_EQ(beeps, 1);
        }
        EXPECT_FALSE(board->GetChip()->InProgramming());  // released to run either way
        EXPECT_TRUE(form->done->isActive());
    }
}

// A backend that loses its device during an operation: no success is reported, even when the
// only write lost is the last (the release to run mode) and everything read back right.
TEST_F(ChipFaults, LostBackendIsNeverASuccess) {
    const auto lastLost = [this](void (TZor10Form1::*click)()) {
        const std::uint64_t total = Writes(click);
        Start();
        losing->LoseAfter(static_cast<long long>(total) - 1);
        (form.get()->*click)();
        EXPECT_TRUE(losing->Lost());
    };
    lastLost(&TZor10Form1::BtnWriteClick);
    EXPECT_EQ(Chip().program, Wanted().program);
    EXPECT_EQ(form->Memo2->text(), kFailed);
    EXPECT_TRUE(form->ChkPort->isActive());

    lastLost(&TZor10Form1::Button12Click);
    EXPECT_EQ(form->Memo2->text(), kCheck);
    EXPECT_FALSE(form->Memo1->toPlainText().startsWith("0000:"));  // no listing of the chip

    lastLost(&TZor10Form1::Button2Click);
    EXPECT_EQ(form->Memo2->text(), kCheck);
}

// The writer gone at each point of a write, the backend saying so (a USB adapter pulled, the
// simulated board's vanish) or not (a printer-port cable pulled): every point until the writer's
// last answer is the lost writer, whatever the cut chip read, never "Protected" or another part.
TEST_F(ChipFaults, BoardPulledDuringAWrite) {
    const long long total = static_cast<long long>(Writes(&TZor10Form1::BtnWriteClick));
    const Memories old = OldChip(), want = Wanted();
    // Densely over the device-ID and protection reads (the first 300 writes or so), then spread.
    std::set<long long> points = {total - 3, total - 2, total - 1, total, total + 1};
    for (long long p = 0; p < 400; ++p) points.insert(p);
    for (int k = 1; k < 40; ++k) points.insert(total * k / 40);
    for (long long back : {5, 60, 200, 400, 700, 1000, 1300, 1600}) points.insert(total - back);

    for (bool silent : {false, true}) {
        for (long long n : points) {
            SCOPED_TRACE(std::string(silent ? "silent " : "") + "cut after " + std::to_string(n) +
                         " of " + std::to_string(total) + " writes");
            StartCut(n, silent);
            form->BtnWriteClick();
            const QString status = form->Memo2->text();
            const Memories chip = Chip();
            const int program = ReplacedPrefix(chip.program, old.program, want.program);
            const int config = ReplacedPrefix(chip.config, old.config, want.config);
            ASSERT_GE(program, 0);
            ASSERT_GE(config, 0);
            // The configuration locations come after the words.
            EXPECT_TRUE(config == 0 || program == 1024);
            EXPECT_EQ(beeps, 1);
            EXPECT_TRUE(form->done->isActive());
            EXPECT_FALSE(form->BtnWrite->isHidden());
            // A silent cut of the presence test's last byte or of the run mode after it comes
            // after the writer last answered.
            if (n >= total - (silent ? 2 : 0)) {
                EXPECT_EQ(status, kWritten);
                EXPECT_EQ(chip, want);
                continue;
            }
            ASSERT_EQ(status, kFailed);
            EXPECT_TRUE(form->ChkPort->isActive());  // the search for the writer starts again
        }
    }

    // After a failure the search runs again and finds no board.
    Start();
    board->VanishAfterWrites(total / 2);
    form->BtnWriteClick();
    ASSERT_EQ(form->Memo2->text(), kFailed);
    // The outcome stays until the next action; the search's blinking waits for it to go.
    form->FormActivate();
    EXPECT_EQ(form->Memo2->text(), kFailed);
    form->FormActivate();
    EXPECT_EQ(form->Memo2->text(), kFailed);
    EXPECT_EQ(Link->PortBase, zorvik::kNoPort);
}

TEST_F(ChipFaults, BoardPulledDuringAReadBack) {
    const long long total = static_cast<long long>(Writes(&TZor10Form1::Button12Click));
    const Memories old = OldChip();
    std::set<long long> points = {0, 1, 2, 3, total - 3, total - 1, total, total + 1};
    for (int k = 1; k < 30; ++k) points.insert(total * k / 30);
    for (bool silent : {false, true}) {
        for (long long n : points) {
            SCOPED_TRACE(std::string(silent ? "silent " : "") + "cut after " + std::to_string(n) +
                         " of " + std::to_string(total) + " writes");
            StartCut(n, silent);
            form->Button12Click();
            EXPECT_EQ(Chip(), old);  // a read never changes the chip
            if (n < total - (silent ? 2 : 0)) {
                // What a writer that went "read" is no listing of any chip.
                EXPECT_EQ(form->Memo2->text(), kCheck);
                EXPECT_FALSE(form->Memo1->toPlainText().startsWith("0000:"));
                continue;
            }
            EXPECT_TRUE(form->Memo2->text().isEmpty());
            const QStringList lines = form->Memo1->toPlainText().split('\n');
            ASSERT_EQ(lines.size(), 129);
            EXPECT_EQ(lines[0].toStdString(), "0000: 1000 1001 1002 1003 1004 1005 1006 1007");
            EXPECT_EQ(lines[128].toStdString(), "2000: 0100 0101 0102 0103 3FFF 3FFF 0560 3FFF");
        }
    }
}

TEST_F(ChipFaults, BoardPulledDuringAResetErasesAllOrNothing) {
    // The erase reaches the chip with the last bit of its Begin Programming: after run mode's
    // write, programming mode's two, Load Configuration (12 + 32), seven Increment Address (12
    // each), commands 1 and 7, Load Data (12 + 32) and Begin Programming (12).
    constexpr long long kErasedFrom = 3 + 44 + 7 * 12 + 2 * 12 + 44 + 12;
    const long long total = static_cast<long long>(Writes(&TZor10Form1::Button2Click));
    // Then commands 1 and 7, the presence test's two, and run mode.
    ASSERT_EQ(total, kErasedFrom + 2 * 12 + 2 + 1);
    Memories erased;
    std::fill(erased.program.begin(), erased.program.end(), 0x3FFF);
    std::fill(erased.config.begin(), erased.config.end(), 0x3FFF);
    erased.config[6] = 0x0560;  // the device ID
    // Reported (a USB adapter pulled) or silent (a printer-port cable pulled): a board gone
    // before it last answered is never an erase done. A silent cut of the presence test's last
    // byte or of the run mode after it comes after that answer.
    for (bool silent : {false, true}) {
        for (long long n = 0; n <= total + 1; ++n) {
            SCOPED_TRACE(std::string(silent ? "silent " : "") + "cut after " + std::to_string(n) + " writes");
            StartCut(n, silent);
            form->Button2Click();
            EXPECT_EQ(Chip(), n >= kErasedFrom ? erased : OldChip());
            EXPECT_EQ(form->Memo2->text(), n < total - (silent ? 2 : 0) ? kCheck : QString());
            EXPECT_TRUE(form->done->isActive());
        }
    }
}

// A word, or a configuration location, that comes out right only from its N-th cycle.
TEST_F(ChipFaults, LocationsThatNeedManyCycles) {
    const Memories old = OldChip();
    for (unsigned n = 1; n <= 12; ++n) {
        SCOPED_TRACE("N=" + std::to_string(n));
        const unsigned cycles = std::min(n, 11u);  // at most eleven tries a word
        // Word 5: fails once ten tries were made, even when the tenth or eleventh took.
        sim::Options o;
        o.stubborn.push_back({5, n});
        Start(o);
        form->BtnWriteClick();
        Memories want = Wanted();
        if (cycles >= 10) {
            EXPECT_EQ(form->Memo2->text(), kFailed);
            std::copy(old.program.begin() + 6, old.program.end(), want.program.begin() + 6);
        } else {
            EXPECT_EQ(form->Memo2->text(), kWritten);
        }
        if (n > 11) want.program[5] ^= 1;
        EXPECT_EQ(Chip(), want);
        EXPECT_EQ(beeps, 1);

        // The configuration word: ten tries; one that never took fails the write.
        o.stubborn = {{0x2007, n}};
        Start(o);
        form->BtnWriteClick();
        EXPECT_EQ(form->Memo2->text(), n > 10 ? kFailed : kWritten);
        want = Wanted();
        if (n > 10) want.config[7] ^= 1;
        EXPECT_EQ(Chip(), want);
    }
}

TEST_F(ChipFaults, BrokenSenseProtectedChipAndEmptySocket) {
    const Memories old = OldChip(), want = Wanted();

    // Stuck from the start: the search never takes the board for a writer, nothing is sent.
    for (sim::SenseFault f : {sim::SenseFault::High, sim::SenseFault::Low}) {
        sim::Options o;
        o.sense = f;
        Start(o);
        for (auto click : {&TZor10Form1::BtnWriteClick, &TZor10Form1::Button12Click,
                           &TZor10Form1::Button2Click}) {
            (form.get()->*click)();
            EXPECT_EQ(form->Memo2->text(), kCheck);
        }
        EXPECT_EQ(Chip(), old);
        EXPECT_EQ(beeps, 0);
    }

    // Stuck once the writer was found: the writer no longer answers, so nothing it reads
    // counts. Low would read the configuration word as 0, as on a protected chip; high every
    // word as 3FFF. Nothing is written and nothing listed; the erase reads nothing and still
    // erases.
    for (sim::SenseFault f : {sim::SenseFault::High, sim::SenseFault::Low}) {
        Start();
        board->SetSenseFault(f);
        form->BtnWriteClick();
        EXPECT_EQ(form->Memo2->text(), kFailed);
        EXPECT_EQ(Chip(), old);
        EXPECT_TRUE(form->ChkPort->isActive());
        form->Button12Click();
        EXPECT_EQ(form->Memo2->text(), kCheck);
        EXPECT_FALSE(form->Memo1->toPlainText().startsWith("0000:"));
        form->Button2Click();
        EXPECT_EQ(Chip().program, std::vector<std::uint16_t>(1024, 0x3FFF));
    }

    // A protected chip: refused, read back as 0s with its configuration readable; writable
    // once reset.
    sim::Options o;
    o.protect = true;
    Start(o);
    form->BtnWriteClick();
    EXPECT_EQ(form->Memo2->text(), kProtected);
    Memories protectedChip = old;
    protectedChip.config[7] = 0x000F;
    EXPECT_EQ(Chip(), protectedChip);
    form->Button12Click();
    EXPECT_EQ(form->Memo1->toPlainText().split('\n')[0], "0000: 0000 0000 0000 0000 0000 0000 0000 0000");
    EXPECT_EQ(form->Memo1->toPlainText().split('\n')[128], "2000: 0100 0101 0102 0103 3FFF 3FFF 0560 000F");
    form->Button2Click();
    form->BtnWriteClick();
    EXPECT_EQ(form->Memo2->text(), kWritten);
    Memories rewritten = want;
    std::fill(rewritten.program.begin() + kWords, rewritten.program.end(), 0x3FFF);
    EXPECT_EQ(Chip(), rewritten);

    // No chip in the socket: the board answers, its pulled-up data line reads all 1s.
    o = {};
    o.part = nullptr;
    Start(o);
    form->BtnWriteClick();
    EXPECT_EQ(form->Memo2->text(), kFailed);
    EXPECT_EQ(beeps, 1);
    form->Button12Click();
    EXPECT_EQ(form->Memo1->toPlainText().count(" 3FFF"), 129 * 8);
    form->Button2Click();
    EXPECT_TRUE(form->done->isActive());
}

}  // namespace
