// Hints over the robot picture, the gear, and the jump from a listing line to the editor.
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>

#include "Fixture.h"
#include "app/Widgets.h"
#include "editor/Unit2.h"

struct HoverCase {
    const char* name;
    std::vector<QPoint> path;  // window points the mouse moves to, in order
    const char* shown;         // digits of the labels shown afterwards, "" for none
};

class Hover : public AppTest, public ::testing::WithParamInterface<HoverCase> {};

TEST_P(Hover, ShowsTheHintsOfTheTable) {
    Make();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // Through the window, so the toolkit picks the widget under the mouse as it would for a user.
    for (const QPoint& p : GetParam().path) QTest::mouseMove(form->windowHandle(), p);
    QLabel* labels[] = {form->lbl1, form->lbl2, form->lbl3, form->lbl4,
                        form->lbl5, form->lbl6, form->lbl7};
    std::string shown;
    for (int i = 0; i < 7; ++i) {
        if (labels[i]->isVisible()) shown += char('1' + i);
    }
    EXPECT_EQ(shown, GetParam().shown);
}

// Points inside the hot spots (window coordinates).
const QPoint kWriter{440, 50}, kLedLeft{504, 64}, kLedRight{552, 64}, kReceiver{528, 64},
    kChip{536, 81}, kDriver{544, 98}, kTyreLeft{484, 148}, kTyreRight{572, 148},
    kBattery{532, 160}, kBare{380, 190};

INSTANTIATE_TEST_SUITE_P(
    Cases, Hover,
    ::testing::Values(
        HoverCase{"NothingAtStart", {}, ""},
        HoverCase{"Writer", {kWriter}, "1"},
        HoverCase{"WriterThenBarePicture", {kWriter, kBare}, ""},
        HoverCase{"TyreThenBattery", {kTyreLeft, kBattery}, "67"},
        HoverCase{"RightTyre", {kTyreRight}, "6"},
        HoverCase{"ReceiverThenLed", {kReceiver, kLedRight}, "2"},
        HoverCase{"LedThenReceiver", {kLedLeft, kReceiver}, "3"},
        // The receiver's label covers the top of the LED spot; the mouse still reaches it.
        HoverCase{"LedUnderAShownLabel", {kReceiver, QPoint(500, 58)}, "2"},
        HoverCase{"TyreKeptByLed", {kTyreLeft, kLedLeft}, "26"},
        HoverCase{"Chip", {kWriter, kChip}, "4"},
        HoverCase{"DriverHidesChipKeepsTyre", {kTyreRight, kChip, kDriver}, "56"},
        HoverCase{"ChipHidesDriver", {kBattery, kDriver, kChip}, "47"},
        HoverCase{"WriterHidesAll", {kTyreLeft, kBattery, kDriver, kWriter}, "1"},
        HoverCase{"BareHidesAll", {kTyreLeft, kBattery, kLedLeft, kBare}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppTest, HintLabelsAreWhiteGreyedAndTransparent) {
    Make();
    for (QLabel* l : {form->lbl1, form->lbl3, form->lbl7}) {
        EXPECT_FALSE(l->isEnabled());
        EXPECT_TRUE(l->testAttribute(Qt::WA_TransparentForMouseEvents));
        EXPECT_EQ(l->palette().color(QPalette::Window), QColor(Qt::white));
    }
    EXPECT_EQ(form->lbl3->text(), "受光ユニット   ");
}

TEST_F(AppTest, GearSetsTheTranslatorsLastArgument) {
    Make();
    form->show();
    QTest::mouseClick(form->RadioGroup2->Button(1), Qt::LeftButton);
    EXPECT_EQ(GearArgument, " H");
    QTest::mouseClick(form->RadioGroup2->Button(0), Qt::LeftButton);
    EXPECT_EQ(GearArgument, " L");
}

class Jump : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        Make();
        form->show();
        Form2 = new TForm2();
        QStringList program;
        for (int i = 1; i <= 20; ++i) program << QString("line %1").arg(i);
        Form2->Memo1->setPlainText(program.join('\n'));
        Form2->Memo1->setTextCursor(QTextCursor(Form2->Memo1->document()));
        form->Memo1->setPlainText(
            "  12: unknown word\n0012:again\nno number here\n   0: zero\n  99: beyond\n"
            "ab12: odd\n\n1234");
    }
    void TearDown() override {
        delete Form2;
        Form2 = nullptr;
        AppTest::TearDown();
    }
    // Clicks listing line `line` (from 0) of the main text area.
    void ClickLine(int line) {
        const QTextBlock block = form->Memo1->document()->findBlockByNumber(line);
        QTextCursor c(block);
        c.movePosition(QTextCursor::EndOfBlock);
        form->Memo1->setTextCursor(c);
        const QRect r = form->Memo1->cursorRect(c);
        QTest::mouseClick(form->Memo1->viewport(), Qt::LeftButton, {}, r.center() - QPoint(1, 0));
    }
    QString EditorSelection() const { return Form2->Memo1->textCursor().selectedText(); }
    QString ListingSelection() const { return form->Memo1->textCursor().selectedText(); }
};

TEST_F(Jump, NumberedLinesSelectTheEditorsLine) {
    Form2->show();
    for (int line : {0, 1}) {
        Form2->Memo1->setTextCursor(QTextCursor(Form2->Memo1->document()));
        ClickLine(line);
        EXPECT_EQ(EditorSelection(), "line 12") << line;
    }
    EXPECT_EQ(ListingSelection(), "0012:again");
    EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(Jump, OtherLinesAreOnlySelected) {
    Form2->show();
    for (int line : {2, 3, 4, 6, 7}) {
        ClickLine(line);
        EXPECT_EQ(EditorSelection(), "") << line;
    }
    ClickLine(2);
    EXPECT_EQ(ListingSelection(), "no number here");
    EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(Jump, FourCharactersThatAreNoNumberGiveTheConversionError) {
    Form2->show();
    ClickLine(5);
    ASSERT_EQ(dialogs.errors.size(), 1u);
    EXPECT_TRUE(dialogs.errors[0].contains("'ab12'"));
    EXPECT_EQ(EditorSelection(), "");
}

TEST_F(Jump, HiddenEditorGetsTheSelectionButStaysHidden) {
    ClickLine(0);
    EXPECT_EQ(EditorSelection(), "line 12");
    EXPECT_FALSE(Form2->isVisible());
}

TEST_F(Jump, NoEditorAtAllIsHarmless) {
    delete Form2;
    Form2 = nullptr;
    ClickLine(0);
    EXPECT_EQ(ListingSelection(), "  12: unknown word");
}

// With the whole listing selected (Ctrl+A), a press lands inside the selection, where the text
// area leaves its caret. The jump takes the line under the pointer all the same, and the listing
// stays where it was scrolled to.
TEST_F(Jump, AClickInsideASelectionTakesTheLineUnderThePointer) {
    Form2->show();
    QStringList listing{"  12: unknown word"};
    for (int i = 0; i < 80; ++i) listing << QString("%1: more").arg(i % 9 + 1, 4);
    form->Memo1->setPlainText(listing.join('\n'));
    form->Memo1->selectAll();
    QScrollBar* bar = form->Memo1->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(0);
    QTextCursor top(form->Memo1->document());
    top.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 3);
    const QPoint at = form->Memo1->cursorRect(top).center();
    QTest::mouseClick(form->Memo1->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(EditorSelection(), "line 12");
    EXPECT_EQ(ListingSelection(), "  12: unknown word");
    EXPECT_EQ(bar->value(), 0);
}
