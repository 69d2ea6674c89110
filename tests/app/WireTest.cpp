// The main window's write, read back and reset on the wire, against golden traces: a write on a
// blank chip, the same write again, a write on a protected chip and one with locations that need
// several cycles; a read back and a reset. A recording stands between the window and the
// simulated board on its exact virtual clock; only the click's own traffic is compared.
#include <QLineEdit>
#include <QPlainTextEdit>

#include "Fixture.h"
#include "app/Widgets.h"
#include "editor/Beep.h"
#include "platform/RecordingPortIo.h"
#include "platform/SimPortIo.h"
#include "sim/Board.h"
#include "tests/common/WireTrace.h"

namespace {

namespace sim = zorvik::sim;

// Forty words, the ID locations and the configuration word.
const std::string kProgram = Records(0, 40, 0x2A5A) + Records(0x2000, 4, 0x0005) +
                             Records(0x2007, 1, 0x3FF1);

class MainWire : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        zorvik::SetBeep([] {});
    }
    void TearDown() override {
        zorvik::SetBeep({});
        AppTest::TearDown();
        rec.reset();
        simIo.reset();
    }
    void Start(sim::Options o = {}) {
        o.virtualClock = true;
        o.followRealTime = false;
        std::string error;
        simIo = zorvik::MakeSimPortIo(o, error);
        ASSERT_TRUE(simIo) << error;
        rec = std::make_unique<zorvik::RecordingPortIo>(simIo.get());
        MakeOver(*rec);
        form->FormActivate();
        WriteFile(Path("prog.obj"), kProgram);
        form->Edit1->setText("prog.obj");
        form->LoadObj(CurrentFile);
    }
    // One click's traffic and what the status line and the text area show after it.
    void Click(void (TZor10Form1::*click)(), const std::string& name) {
        rec->log.clear();
        (form.get()->*click)();
        const std::string shown = "Memo2: " + form->Memo2->text().toStdString() + "\nMemo1:\n" +
                                  form->Memo1->toPlainText().toStdString() + "\n";
        zorvik::test::ExpectGolden(ZORVIK_TEST_TRACE_DIR, name, zorvik::test::TraceLines(rec->log),
                                   shown);
    }

    std::unique_ptr<zorvik::SimPortIo> simIo;
    std::unique_ptr<zorvik::RecordingPortIo> rec;
};

TEST_F(MainWire, WriteOnABlankChipThenAgain) {
    Start();
    Click(&TZor10Form1::BtnWriteClick, "main-write-blank");
    Click(&TZor10Form1::BtnWriteClick, "main-write-again");
}

TEST_F(MainWire, WriteOnAProtectedChip) {
    sim::Options o;
    o.protect = true;
    Start(o);
    Click(&TZor10Form1::BtnWriteClick, "main-write-protected");
}

TEST_F(MainWire, WriteWithLocationsThatNeedSeveralCycles) {
    sim::Options o;
    o.stubborn = {{5, 3}, {0x2001, 0}, {0x2007, 4}};
    Start(o);
    Click(&TZor10Form1::BtnWriteClick, "main-write-stubborn");
}

TEST_F(MainWire, WriteFailingAtAWord) {
    sim::Options o;
    o.stubborn = {{7, 0}};
    Start(o);
    Click(&TZor10Form1::BtnWriteClick, "main-write-failing");
}

TEST_F(MainWire, ReadBackAndReset) {
    Start();
    simIo->Board().GetChip()->SetProgramWord(9, 0x0123);
    Click(&TZor10Form1::Button12Click, "main-readback");
    Click(&TZor10Form1::Button2Click, "main-reset");
}

}  // namespace
