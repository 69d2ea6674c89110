#include "EditorFixture.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QToolButton>

namespace {

using NumberPad = EditorFixture;

// The pad opened on its own with this maximum and value, as "すうじ" would open it.
void OpenPad(int maximum, int value) {
    Form3->ScrollBar1->setMaximum(maximum);
    Form3->ScrollBar1->setValue(value);
    Form3->ShowDialog();
    EditorFixture::Settle();
}

// `text` typed in, its hold on the scan let go, then Enter at the end of the first line (`atEnd`) or
// at its start: the line break is a change that prompts the placeholder.
void BreakLine(const QString& text, bool atEnd) {
    EditorFixture::Program(text, 0);
    ScanHeld = false;
    if (atEnd) QTest::keyClick(Form2->Memo1, Qt::Key_End);
    QTest::keyClick(Form2->Memo1, Qt::Key_Return);
    EditorFixture::Settle();
}

bool BoldAt(int position) {
    QTextCursor at(Form2->Memo1->document());
    at.setPosition(position);
    at.setPosition(position + 1, QTextCursor::KeepAnchor);
    return at.charFormat().fontWeight() == QFont::Bold;
}

}  // namespace

TEST_F(NumberPad, ControlsSitWhereDesigned) {
    EXPECT_EQ(Form3->windowTitle(), QStringLiteral("にゅうりょく"));
    EXPECT_EQ(Form3->size(), QSize(232, 147));
    EXPECT_TRUE(Form3->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(Form3->isVisible());
    EXPECT_EQ(PadMaximum(), 100);
    EXPECT_EQ(PadValue(), 0);
    const struct { const char* name; QRect place; } controls[] = {
        {"Edit1", {16, 8, 89, 24}},       {"SpeedButton1", {112, 8, 105, 41}}, {"SpeedButton3", {16, 32, 89, 17}},
        {"Label12", {24, 56, 12, 19}},    {"Label1", {44, 56, 12, 19}},        {"Label5", {122, 56, 12, 19}},
        {"Label9", {200, 56, 12, 19}},    {"ScrollBar1", {16, 96, 201, 25}},   {"Image1", {32, 120, 169, 10}},
        {"Bevel1", {16, 48, 201, 33}},    {"Bevel2", {16, 120, 201, 17}},
    };
    for (const auto& c : controls) {
        auto* widget = Form3->findChild<QWidget*>(QString::fromLatin1(c.name));
        ASSERT_NE(widget, nullptr) << c.name;
        EXPECT_EQ(widget->geometry(), c.place) << c.name;
    }
    EXPECT_EQ(Form3->SpeedButton1->text(), QStringLiteral("にゅうりょく"));
    EXPECT_EQ(Form3->SpeedButton3->text(), QStringLiteral("けす"));
    EXPECT_EQ(Form3->Edit1->font().pixelSize(), 16);
    EXPECT_EQ(Form3->Label7->font().pixelSize(), 19);
    EXPECT_TRUE(Form3->Label7->font().bold());
    EXPECT_EQ(Form3->kannum(255), Form2->kannum(255));
}

TEST_F(NumberPad, WholeWalkThroughANewProgram) {
    Program(QStringLiteral("：はじめのだん\n"), 8);
    ScanHeld = false;
    QTest::keyClick(Form2->ComboBox1, Qt::Key_Down);  // chooses "ぜんしん       [[1-7]]、[[1-7]]"
    Settle();
    ASSERT_TRUE(PadShown());
    EXPECT_EQ(Form2->Memo1->textCursor().selectionStart(), 20);
    EXPECT_EQ(Form3->Edit1->text(), QStringLiteral("3"));
    EXPECT_EQ(Form3->pos(), Form2->pos() + QPoint(360, 120));
    for (int digit = 0; digit <= 9; ++digit) EXPECT_EQ(Form3->DigitKey(digit)->isVisible(), digit <= 7) << digit;

    Fill(QStringLiteral("5"));
    ASSERT_TRUE(PadShown()) << "the second placeholder comes next";
    EXPECT_EQ(Selected(), QStringLiteral("[[1-7]]"));
    EXPECT_EQ(Form2->Memo1->textCursor().selectionStart(), 22);
    EXPECT_EQ(Form3->Edit1->text(), QStringLiteral("3"));
    EXPECT_TRUE(Form3->Edit1->hasSelectedText());

    Fill(QStringLiteral("2"));
    EXPECT_FALSE(PadShown());
    EXPECT_EQ(Text(), QStringLiteral("：はじめのだん\n\tぜんしん       ５、２\n"));
    EXPECT_EQ(Caret(), Text().size());  // the start of the empty third line
    EXPECT_TRUE(Form2->Memo1->isEnabled());
    EXPECT_TRUE(Form2->Memo1->hasFocus());
    EXPECT_TRUE(ScanHeld);
    QTextCursor number(Form2->Memo1->document());
    number.setPosition(21);
    EXPECT_NE(number.charFormat().fontWeight(), QFont::Bold);

    // The last scan found nothing: a typed placeholder waits for Enter.
    QTest::keyClicks(Form2->Memo1, QStringLiteral("\t[[1-7]]"));
    EXPECT_FALSE(PadShown());
    QTest::keyClick(Form2->Memo1, Qt::Key_Return);
    EXPECT_TRUE(PadShown());
}

TEST_F(NumberPad, DotPlaceholderKeepsTheCaretOnItsLine) {
    Program(QStringLiteral("：１のだん\n\n"), 6);
    Form2->ComboBox2->setCurrentIndex(6);  // "じかん[[1.255]]で"
    QTest::mouseClick(Form2->SpeedButton5, Qt::LeftButton);
    Settle();
    ASSERT_TRUE(PadShown());
    EXPECT_EQ(PadValue(), 127);
    Fill(QStringLiteral("10"));
    EXPECT_EQ(Text(), QStringLiteral("：１のだん\n\tじかん１０で\n"));
    EXPECT_EQ(Caret(), 6 + 7);  // the end of the condition line, where a label may follow
    QTest::keyClick(Form2->cbox_dan, Qt::Key_Return);
    EXPECT_EQ(Text(), QStringLiteral("：１のだん\n\tじかん１０で：１のだん\n\n"));
}

TEST_F(NumberPad, FilledStepLabelIsOfferedNext) {
    Program(QString());
    ScanHeld = false;
    QTest::keyClick(Form2->cbox_dan, Qt::Key_Down);  // "：[[1-255]]のだん"
    Settle();
    ASSERT_TRUE(PadShown());
    Fill(QStringLiteral("12"));
    EXPECT_EQ(Text(), QStringLiteral("：１２のだん\n"));
    EXPECT_EQ(Form2->cbox_dan->currentText(), QStringLiteral("：１２のだん"));
    EXPECT_GE(Form2->cbox_dan->findText(QStringLiteral("：１２のだん")), 0);
}

TEST_F(NumberPad, DigitKeysAndTypingKeepTheValueWithinTheMaximum) {
    const struct { int maximum, value; const char* keys; const char* typed; int result; int beeps; } cases[] = {
        {15, 7, "9", "", 9, 0},
        {15, 7, "99", "", 9, 1},    // 99 exceeds 15: the digit goes again
        {15, 7, "15", "", 15, 0},
        {15, 7, "16", "", 1, 1},
        {7, 3, "", "9", 0, 1},      // typed past a one-digit maximum: the text empties to 0
        {255, 127, "256", "", 25, 1},
        {1000, 5, "2561", "", 256, 0},  // keys stop appending at 256
        {1000, 5, "", "2561", 256, 1},  // typed, only the maximum stops it
        {100, 50, "", "12a", 0, 0},  // not a number any more
        {100, 50, "", "05", 5, 0},   // leading zeros go
        {100, 50, "", "-", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.keys) + "|" + c.typed + " max " + std::to_string(c.maximum));
        beeps = 0;
        OpenPad(c.maximum, c.value);
        ASSERT_EQ(Form3->Edit1->selectedText(), QString::number(c.value));
        PressDigits(QString::fromLatin1(c.keys));
        QTest::keyClicks(Form3->Edit1, QString::fromLatin1(c.typed));
        EXPECT_EQ(Form3->Edit1->text(), QString::number(c.result));
        EXPECT_EQ(PadValue(), c.result);
        EXPECT_EQ(beeps, c.beeps);
        Form3->hide();
    }
}

TEST_F(NumberPad, ScrollBarAndStripSetTheValue) {
    OpenPad(7, 3);
    Form3->ScrollBar1->setValue(5);
    EXPECT_EQ(Form3->Edit1->text(), QStringLiteral("5"));
    const struct { int x; int value; } points[] = {{168, 6}, {0, 0}, {84, 3}, {200, 6}, {-4, 0}};
    for (const auto& p : points) {
        QMouseEvent move(QEvent::MouseMove, QPointF(p.x, 5), Form3->Image1->mapToGlobal(QPointF(p.x, 5)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(Form3->Image1, &move);
        EXPECT_EQ(PadValue(), p.value) << p.x;
        EXPECT_EQ(Form3->Edit1->text(), QString::number(p.value));
    }
    Form3->ScrollBar1->setMaximum(2);  // a lower maximum pulls the value down with it
    EXPECT_EQ(Form3->Edit1->text(), QStringLiteral("0"));
    Form3->ScrollBar1->setValue(2);
    Form3->ScrollBar1->setMaximum(1);
    EXPECT_EQ(Form3->Edit1->text(), QStringLiteral("1"));
}

TEST_F(NumberPad, DigitKeySinksWhilePressed) {
    OpenPad(1000, 4);
    QLabel* key = Form3->Label8;
    const QPoint home = key->pos();
    QTest::mousePress(key, Qt::LeftButton);
    EXPECT_EQ(key->pos(), home + QPoint(2, 2));
    EXPECT_EQ(Form3->Edit1->text(), QStringLiteral("4"));
    QTest::mouseRelease(key, Qt::LeftButton);
    EXPECT_EQ(key->pos(), home);
    EXPECT_EQ(Form3->Edit1->text(), QStringLiteral("8"));
    // A quick double click, as widgets get it: press, release, double click, release.
    QTest::mouseClick(Form3->Label1, Qt::LeftButton);
    QTest::mouseDClick(Form3->Label1, Qt::LeftButton);
    QTest::mouseRelease(Form3->Label1, Qt::LeftButton);
    EXPECT_EQ(Form3->Label1->pos(), QPoint(44, 56));
    EXPECT_EQ(Form3->Edit1->text(), QStringLiteral("811"));
}

TEST_F(NumberPad, ClearThenEnterWritesZero) {
    Program(QStringLiteral("\tかんど [[1-7]]\n"), 0);
    ScanHeld = false;
    Form2->Memo1->insertPlainText(QString());  // no change yet
    QTest::keyClick(Form2->Memo1, Qt::Key_Return);
    Settle();
    ASSERT_TRUE(PadShown());
    QTest::mouseClick(Form3->SpeedButton3, Qt::LeftButton);
    EXPECT_EQ(Form3->Edit1->text(), QStringLiteral("0"));
    QTest::mouseClick(Form3->SpeedButton1, Qt::LeftButton);
    Settle();
    EXPECT_EQ(Text(), QStringLiteral("\n\tかんど ０\n"));
}

TEST_F(NumberPad, EnterInTheValueFieldFills) {
    BreakLine(QStringLiteral("[[0.9]]"), true);
    ASSERT_TRUE(PadShown());
    // The release of the Enter that opened the pad fills nothing.
    QTest::keyRelease(Form3->Edit1, Qt::Key_Return);
    EXPECT_TRUE(PadShown());
    QTest::keyClicks(Form3->Edit1, QStringLiteral("8"));
    QTest::keyClick(Form3->Edit1, Qt::Key_Return);
    Settle();
    EXPECT_FALSE(PadShown());
    EXPECT_EQ(Text(), QStringLiteral("８\n"));
}

TEST_F(NumberPad, CloseBoxInsertsNothingAndThePlaceholderComesBack) {
    BreakLine(QStringLiteral("\tけせ [[2-5]]"), false);
    ASSERT_TRUE(PadShown());
    PressDigits(QStringLiteral("4"));
    Form3->close();
    Settle();
    EXPECT_FALSE(PadShown());
    EXPECT_EQ(Text(), QStringLiteral("\n\tけせ [[2-5]]"));
    EXPECT_EQ(Selected(), QStringLiteral("[[2-5]]"));
    QTextCursor inside(Form2->Memo1->document());
    inside.setPosition(6);
    EXPECT_EQ(inside.charFormat().fontWeight(), QFont::Bold);
    // The editor took the keyboard back: the next change prompts the same placeholder again.
    EXPECT_TRUE(Form2->Memo1->isEnabled());
    EXPECT_FALSE(ScanHeld);
    Select(0);
    QTest::keyClicks(Form2->Memo1, QStringLiteral("x"));
    EXPECT_TRUE(PadShown());
    EXPECT_EQ(Selected(), QStringLiteral("[[2-5]]"));
}


// Every undo step changes the text: the one after a fill brings the placeholder back as it was
// prompted (bold), the next one the line break that made it; none only takes the bold away.
TEST_F(NumberPad, EachUndoStepChangesTheText) {
    BreakLine(QStringLiteral("[[1-7]]"), true);
    Fill(QStringLiteral("6"));
    ASSERT_EQ(Text(), QStringLiteral("６\n"));
    QTest::keyClick(Form2->Memo1, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Text(), QStringLiteral("[[1-7]]\n"));
    EXPECT_TRUE(BoldAt(1));
    QTest::keyClick(Form2->Memo1, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Text(), QStringLiteral("[[1-7]]"));
    EXPECT_FALSE(BoldAt(1));
    QTest::keyClick(Form2->Memo1, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(Text(), QStringLiteral("[[1-7]]\n"));
}

// The pad shut with its close box leaves the placeholder bold; what is typed beside it is plain,
// and its undo takes the typing back, not only the bold of the prompt it brought.
TEST_F(NumberPad, TypingBesideABoldPlaceholderIsPlain) {
    BreakLine(QStringLiteral("[[1-7]]"), true);
    ASSERT_TRUE(PadShown());
    Form3->close();
    Form2->FormActivate();
    Select(7);
    QTest::keyClick(Form2->Memo1, Qt::Key_X);
    ASSERT_EQ(Text(), QStringLiteral("[[1-7]]x\n"));
    EXPECT_TRUE(BoldAt(6));
    EXPECT_FALSE(BoldAt(7));
    Form3->close();
    Form2->FormActivate();
    QTest::keyClick(Form2->Memo1, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Text(), QStringLiteral("[[1-7]]\n"));
}

// The editor put away while a placeholder was bold: the next program it opens is plain.
TEST_F(NumberPad, TheNextProgramOpenedIsPlain) {
    BreakLine(QStringLiteral("[[1-7]]"), true);
    ASSERT_TRUE(PadShown());
    Form2->hide();
    ASSERT_TRUE(Form2->OpenProgram(QStringLiteral("/nowhere/kame.z10"), QStringLiteral("kame"), QRect(30, 40, 634, 380), {}));
    ASSERT_EQ(Text(), QStringLiteral("：はじめのだん\n"));
    EXPECT_FALSE(BoldAt(0));
    EXPECT_FALSE(BoldAt(3));
}
