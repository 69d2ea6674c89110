// The write, read back and reset buttons of the main window against the simulated writer on
// its virtual clock, and the whole road from a source through the shipped translator to the chip.
#include <unistd.h>

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "Fixture.h"
#include "app/Widgets.h"
#include "editor/Beep.h"
#include "editor/Unit2.h"
#include "image/ProgramImage.h"
#include "platform/ShiftJis.h"
#include "platform/SimPortIo.h"
#include "sim/Board.h"

namespace {

namespace sim = zorvik::sim;

class ChipButtonsTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        zorvik::SetBeep([this] { ++beeps; });
    }
    void TearDown() override {
        zorvik::SetBeep({});
        AppTest::TearDown();
    }
    void MakeSim(sim::Options o = {}) {
        o.virtualClock = true;
        o.followRealTime = false;
        std::string error;
        auto s = zorvik::MakeSimPortIo(o, error);
        ASSERT_TRUE(s) << error;
        board = &s->Board();
        io = std::move(s);
        MakeOver(*io);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    sim::Chip& chip() { return *board->GetChip(); }
    // An object file chosen in the file field and loaded.
    void Load(const std::string& content) {
        WriteFile(Path("prog.obj"), content);
        form->Edit1->setText("prog.obj");
        form->LoadObj(CurrentFile);
        ASSERT_EQ(CurrentFile, Path("prog.obj"));
    }

    sim::Board* board = nullptr;
    int beeps = 0;
};

sim::Options With(void (*set)(sim::Options&)) {
    sim::Options o;
    set(o);
    return o;
}

// Forty words, the configuration word 0x3FF1.
const std::string kProgram = Records(0, 40, 0x2A5A) + Records(0x2007, 1, 0x3FF1);

TEST_F(ChipButtonsTest, WritesABlankChipThenRewritingProgramsNothing) {
    MakeSim();
    Load(kProgram);
    const zorvik::GaugeBars loaded = form->Gauge();
    form->BtnWriteClick();
    for (int j = 0; j < 40; ++j) ASSERT_EQ(chip().ProgramWord(j), 0x2A5A) << j;
    EXPECT_EQ(chip().ProgramWord(40), 0x3FFF);
    EXPECT_EQ(chip().ConfigWord(7), 0x3FF1);
    EXPECT_FALSE(chip().InProgramming());
    EXPECT_EQ(form->Memo2->text(), "書き込みました");
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(form->done->isActive());
    EXPECT_FALSE(form->BtnWrite->isHidden());
    EXPECT_TRUE(form->PLevel->isVisible());
    // The gauge grew back to what the load drew.
    EXPECT_EQ(form->Gauge().Mak.Width, loaded.Mak.Width);
    EXPECT_EQ(form->Gauge().Free.Width, loaded.Free.Width);
    EXPECT_EQ(form->BtnWrite->text(), "ほんやく");  // the caption is the loader's business

    const auto cycles = chip().Cycles();
    form->BtnWriteClick();
    EXPECT_EQ(chip().Cycles(), cycles);
    EXPECT_EQ(beeps, 2);
}

// The button says "書き込み" over an image that holds no file: the object file (a link to this
// process's memory, whose first read fails) was there but could not be read. It must not be written.
TEST_F(ChipButtonsTest, AnObjectFileTheLoaderDidNotReadIsNotWritten) {
    MakeSim();
    ASSERT_EQ(::symlink("/proc/self/mem", QFile::encodeName(Path("x.obj")).constData()), 0);
    form->Edit1->setText("x.obj");
    form->BtnWrite->setText("書き込み");
    form->LoadObj(CurrentFile);
    EXPECT_EQ(form->Memo2->text(), "「x.obj」が よめません");
    form->BtnWriteClick();
    EXPECT_EQ(chip().Cycles(), 0u);
    EXPECT_EQ(chip().ProgramWord(0), 0x3FFF);
    EXPECT_EQ(form->Memo2->text(), "よみこめた ファイルが ないので 書き込みません");
    EXPECT_EQ(beeps, 0);

    // Once a load has read its file whole, the same button writes it.
    CurrentFile = Path("x.z10");
    Load(kProgram);
    form->BtnWriteClick();
    EXPECT_EQ(chip().ProgramWord(0), 0x2A5A);
}

TEST_F(ChipButtonsTest, ProtectedChipIsNotWrittenAndStaysInProgrammingMode) {
    MakeSim(With([](sim::Options& o) { o.protect = true; }));
    Load(kProgram);
    form->BtnWriteClick();
    EXPECT_EQ(form->Memo2->text(), "書き込めません");
    EXPECT_TRUE(chip().InProgramming());
    EXPECT_FALSE(form->done->isActive());
    EXPECT_EQ(chip().Cycles(), 0u);
    EXPECT_EQ(beeps, 0);
}

TEST_F(ChipButtonsTest, FailureAtWordZeroStillWritesTheConfigurationAndBeeps) {
    MakeSim(With([](sim::Options& o) { o.stubborn.push_back({0, 0}); }));
    Load(kProgram);
    form->ChkPort->stop();
    form->BtnWriteClick();
    EXPECT_EQ(form->Memo2->text(), "書き込みに失敗しました");
    EXPECT_TRUE(form->ChkPort->isActive());  // the search runs again
    EXPECT_EQ(chip().ProgramWord(1), 0x3FFF);
    EXPECT_EQ(chip().ConfigWord(7), 0x3FF1);
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(form->done->isActive());
    EXPECT_FALSE(form->BtnWrite->isHidden());
}

TEST_F(ChipButtonsTest, ButtonBlinksEvery32WordsAndIsShownAtTheEnd) {
    MakeSim();
    Load(Records(0, 70, 0x0123));
    struct Counter : QObject {
        int hides = 0;
        int shows = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            hides += e->type() == QEvent::Hide;
            shows += e->type() == QEvent::Show;
            return false;
        }
    } counter;
    form->BtnWrite->installEventFilter(&counter);
    form->BtnWriteClick();
    form->BtnWrite->removeEventFilter(&counter);
    // Words 0, 32 and 64 flip it: hidden, shown, hidden; then shown for good.
    EXPECT_EQ(counter.hides, 2);
    EXPECT_EQ(counter.shows, 2);
    EXPECT_TRUE(form->BtnWrite->isVisible());
}

TEST_F(ChipButtonsTest, ReadBackOfABlankChip) {
    MakeSim();
    form->Memo2->setText("x");
    form->Button12Click();
    const QStringList lines = form->Memo1->toPlainText().split('\n');
    ASSERT_EQ(lines.size(), 129);
    for (int i = 0; i < 128; ++i) {
        ASSERT_EQ(lines[i], QString("%1: 3FFF 3FFF 3FFF 3FFF 3FFF 3FFF 3FFF 3FFF")
                                .arg(i * 8, 4, 16, QChar('0')).toUpper());
    }
    EXPECT_EQ(lines[128], "2000: 3FFF 3FFF 3FFF 3FFF 3FFF 3FFF 0560 3FFF");  // the device ID
    EXPECT_TRUE(form->Memo2->text().isEmpty());
    EXPECT_TRUE(form->done->isActive());
}

TEST_F(ChipButtonsTest, ResetWithNothingLoadedErasesTheChip) {
    MakeSim(With([](sim::Options& o) { o.protect = true; }));
    chip().SetProgramWord(3, 0x0000);
    form->Button2Click();
    EXPECT_EQ(chip().ProgramWord(3), 0x3FFF);
    EXPECT_FALSE(chip().ProgramProtected(3));
    EXPECT_FALSE(chip().InProgramming());
    EXPECT_TRUE(form->done->isActive());
    EXPECT_TRUE(form->Memo2->text().isEmpty());
}

TEST_F(ChipButtonsTest, WithoutABoardNothingIsListedWrittenOrErased) {
    MakeSim(With([](sim::Options& o) { o.board = false; }));
    Load(kProgram);
    const zorvik::GaugeBars loaded = form->Gauge();
    form->Memo1->setPlainText("kept");
    struct Op {
        const char* name;
        void (TZor10Form1::*click)();
    };
    for (const Op& op : {Op{"write", &TZor10Form1::BtnWriteClick},
                         Op{"read back", &TZor10Form1::Button12Click},
                         Op{"reset", &TZor10Form1::Button2Click}}) {
        SCOPED_TRACE(op.name);
        form->ChkPort->stop();
        form->Memo2->clear();
        (form.get()->*op.click)();
        EXPECT_EQ(form->Memo2->text(), "接続を確認ください");
        EXPECT_TRUE(form->ChkPort->isActive());
        EXPECT_EQ(form->Memo1->toPlainText(), "kept");
        EXPECT_EQ(form->Gauge().Mak.Width, loaded.Mak.Width);
        EXPECT_EQ(beeps, 0);
    }
}

// From a source file through the shipped translator to the chip.
TEST_F(ChipButtonsTest, SourceTranslatedWrittenAndOnTheChip) {
    for (const char* name : {"ZOR10V3.AWK", "ZORLIB.MAK", "zor200.bsy"}) {
        QFile::remove(Path(name));
        ASSERT_TRUE(QFile::copy(QStringLiteral(ZORVIK_BIN_DIR "/") + name, Path(name))) << name;
    }
    MakeSim();
    Form2 = new TForm2();
    WriteFile(Path("kame.z10"),
              zorvik::Utf8ToCp932("：はじめのだん\r\n\tぜんしん       ３、３\r\n"
                                  "\tみぎまわれ     ５、６\r\n\tとまれ\r\n"));
    dialogs.openAnswers.push_back(Path("kame.z10"));
    form->OpenDialogClick();
    form->BtnWriteClick();  // translate
    ASSERT_EQ(form->Memo2->text(), "") << form->Memo1->toPlainText().toStdString();
    ASSERT_EQ(CurrentFile, Path("kame.OBJ"));
    EXPECT_EQ(form->BtnWrite->text(), "書き込み");
    form->BtnWriteClick();  // write
    EXPECT_EQ(form->Memo2->text(), "書き込みました");
    EXPECT_EQ(beeps, 1);

    QFile f(Path("kame.OBJ"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    zorvik::ProgramImage expected;
    zorvik::ResetImage(expected);
    std::string error;
    ASSERT_TRUE(zorvik::ReadMainObjectText(bytes.toStdString(), expected, &error)) << error;
    ASSERT_GT(expected.SystemEnd, 0);
    ASSERT_GT(expected.LastLoadedIndex, expected.SystemEnd);
    for (int j = 0; j <= expected.LastLoadedIndex; ++j)
        ASSERT_EQ(chip().ProgramWord(j), expected.ImageWords[j]) << j;
    for (int k = 0; k < 8; ++k)  // the device ID at 0x2006 stays
        EXPECT_EQ(chip().ConfigWord(k), k == 6 ? 0x0560 : expected.ConfigWords[k]) << k;
    delete Form2;
    Form2 = nullptr;
}

}  // namespace
