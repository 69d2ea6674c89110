#include "EditorFixture.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QMimeData>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTextCharFormat>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>
#include <QToolButton>

namespace {

using EditorForm = EditorFixture;

QString Q(const char16_t* s) { return QString::fromUtf16(s); }

}  // namespace

TEST_F(EditorForm, ControlsSitWhereDesigned) {
    EXPECT_EQ(Form2->windowTitle(), QStringLiteral("へんしゅう"));
    EXPECT_EQ(Form2->size(), QSize(600, 380));
    EXPECT_EQ(Form2->minimumSize(), Form2->maximumSize());
    EXPECT_FALSE(Form2->windowFlags() & Qt::WindowCloseButtonHint);
    const struct { const char* name; QRect place; const char16_t* caption; } controls[] = {
        {"SpeedButton9", {160, 0, 73, 17}, u"くうはく"},   {"SpeedButton7", {232, 0, 65, 17}, u"もじさくじょ"},
        {"SpeedButton8", {296, 0, 57, 17}, u"かいぎょう"}, {"SpeedButton6", {352, 0, 49, 17}, u"すうじ"},
        {"SpeedButton1", {0, 48, 49, 33}, u"きりとり"},   {"SpeedButton3", {0, 80, 49, 33}, u"コピー"},
        {"SpeedButton2", {0, 128, 49, 33}, u"はりつけ"},  {"SpeedButton4", {562, 20, 20, 20}, u""},
        {"SpeedButton5", {562, 53, 20, 20}, u""},          {"btn_dan", {562, 86, 20, 20}, u""},
        {"RadioGroup1", {48, 16, 360, 30}, nullptr},       {"Memo1", {48, 48, 360, 241}, nullptr},
        {"Edit1", {120, 300, 217, 24}, nullptr},           {"RadioGroup2", {120, 325, 220, 30}, nullptr},
        {"Alphabet", {56, 356, 337, 24}, nullptr},         {"ComboBox1", {424, 20, 136, 20}, nullptr},
        {"ComboBox2", {424, 53, 136, 20}, nullptr},        {"cbox_dan", {424, 86, 136, 20}, nullptr},
        {"Edit3", {456, 122, 117, 19}, nullptr},           {"Panel1", {420, 148, 150, 145}, nullptr},
        {"save", {404, 305, 75, 30}, u"しまう"},           {"Button1", {480, 305, 97, 30}, u"なまえをかえる"},
        {"Button2", {404, 336, 75, 30}, u"キャンセル"},    {"Bevel1", {416, 2, 175, 119}, nullptr},
        {"Bevel2", {416, 144, 159, 153}, nullptr},
    };
    for (const auto& c : controls) {
        auto* widget = Form2->findChild<QWidget*>(QString::fromLatin1(c.name));
        ASSERT_NE(widget, nullptr) << c.name;
        EXPECT_EQ(widget->geometry(), c.place) << c.name;
        if (auto* button = qobject_cast<QToolButton*>(widget)) {
            EXPECT_EQ(button->text(), Q(c.caption)) << c.name;
            EXPECT_EQ(button->focusPolicy(), Qt::NoFocus) << c.name;
        }
        if (auto* button = qobject_cast<QPushButton*>(widget)) {
            EXPECT_EQ(button->text(), Q(c.caption)) << c.name;
            EXPECT_FALSE(button->focusPolicy() & Qt::TabFocus) << c.name;
        }
    }
    EXPECT_EQ(Form2->Label2->text(), QStringLiteral("こうどう"));
    EXPECT_EQ(Form2->Label3->text(), QStringLiteral("じょうけん"));
    EXPECT_EQ(Form2->Label1->text(), QStringLiteral("だんめい"));
    EXPECT_EQ(Form2->font().pixelSize(), 12);
    EXPECT_EQ(Form2->Edit3->font().pixelSize(), 11);
    EXPECT_EQ(Text(), QStringLiteral("：はじめのだん\n"));
}

TEST_F(EditorForm, ListsStartWithTheirEntriesAndInitialTexts) {
    const struct { QComboBox* list; int count; int rows; const char16_t* text; } lists[] = {
        {Form2->ComboBox1, 17, 17, u"ぜんしん  [[1-7]]、[[1-7]]"},
        {Form2->ComboBox2, 19, 20, u"まえだ"},
        {Form2->cbox_dan, 3, 20, u"：１のだん"},
    };
    for (const auto& l : lists) {
        EXPECT_EQ(l.list->count(), l.count) << l.list->objectName().toStdString();
        EXPECT_EQ(l.list->maxVisibleItems(), l.rows);
        EXPECT_EQ(l.list->currentText(), Q(l.text));
        EXPECT_TRUE(l.list->isEditable());
    }
    EXPECT_EQ(Form2->cbox_dan->itemText(0), QStringLiteral("：[[1-255]]のだん"));
}

// --- the placeholder scan -------------------------------------------------------------------

TEST_F(EditorForm, ScanPromptsTheFirstPlaceholderWithItsMaximum) {
    const struct { const char16_t* text; int start; int length; int maximum; int value; } cases[] = {
        {u"[[1-7]]", 0, 7, 7, 3},
        {u"：１のだん\n\tふれ  [[2-5]]、[[0-15]]\n", 11, 7, 5, 2},
        {u"\tx[[0-15]]", 2, 8, 15, 7},
        {u"\tじかん[[1.255]]で", 4, 9, 255, 127},
        {u"[[1-255]]", 0, 9, 255, 127},
        {u"\tりもこん[[0.9]]で", 5, 7, 9, 4},
        {u"[[1-2.5]]", 0, 9, 5, 2},
        {u"[[abc]]", 0, 7, 100, 50},  // no mark: the pad's initial maximum stays
        {u"a]][[x\ny]]", 3, 7, 100, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        TearDown();
        SetUp();
        Form2->Memo1->setPlainText(Q(c.text));
        EXPECT_EQ(Form2->Memo1->textCursor().selectionStart(), c.start);
        EXPECT_EQ(Selected().size(), c.length);
        EXPECT_EQ(PadMaximum(), c.maximum);
        EXPECT_EQ(PadValue(), c.value);
        EXPECT_EQ(Form3->Edit1->text(), QString::number(c.value));
        EXPECT_TRUE(PadShown());
        EXPECT_FALSE(Form2->Memo1->isEnabled());
        EXPECT_TRUE(ScanHeld);
        QTextCursor inside(Form2->Memo1->document());
        inside.setPosition(c.start + 1);
        EXPECT_EQ(inside.charFormat().fontWeight(), QFont::Bold);
        if (c.start + c.length < Text().size()) {
            inside.setPosition(c.start + c.length + 1);
            EXPECT_NE(inside.charFormat().fontWeight(), QFont::Bold);
        }
    }
}

TEST_F(EditorForm, NoPlaceholderPromptsNothingAndHoldsTheScan) {
    for (const char16_t* text : {u"\tとまれ\n", u"[[1-7", u"x]]y", u""}) {
        ScanHeld = false;
        Form2->Memo1->setPlainText(Q(text));
        EXPECT_FALSE(PadShown());
        EXPECT_TRUE(ScanHeld);
        EXPECT_TRUE(Form2->Memo1->isEnabled());
    }
}

TEST_F(EditorForm, TypedPlaceholderWaitsForEnterOnceTheScanHeld) {
    Program(QStringLiteral("：はじめのだん\n"), 8);
    ScanHeld = false;
    QTest::keyClicks(Form2->Memo1, QStringLiteral("x"));  // a scan that finds nothing
    ASSERT_TRUE(ScanHeld);
    QTest::keyClicks(Form2->Memo1, QStringLiteral("[[1-7]]"));
    EXPECT_FALSE(PadShown());
    QTest::keyClick(Form2->Memo1, Qt::Key_Return);
    EXPECT_TRUE(PadShown());
    EXPECT_EQ(Selected(), QStringLiteral("[[1-7]]"));
    EXPECT_EQ(Text(), QStringLiteral("：はじめのだん\nx[[1-7]]\n"));
}

TEST_F(EditorForm, ScanCollectsStepLabelsOnceEach) {
    ScanHeld = false;
    Form2->Memo1->setPlainText(QStringLiteral("：はじめのだん\n：１のだん\n\tまえだ：９のだん\n：１のだん \n"));
    ScanHeld = false;
    QTest::keyClick(Form2->Memo1, Qt::Key_Return);  // scans again
    QStringList items;
    for (int i = 0; i < Form2->cbox_dan->count(); ++i) items << Form2->cbox_dan->itemText(i);
    EXPECT_EQ(items, QStringList({QStringLiteral("：[[1-255]]のだん"), QStringLiteral("：はじめのだん"),
                                  QStringLiteral("：おわりのだん"), QStringLiteral("：１のだん"),
                                  QStringLiteral("：１のだん ")}));
    // Another program leaves the collected labels in place.
    Form2->Memo1->setPlainText(QString());
    EXPECT_EQ(Form2->cbox_dan->count(), 5);
}

TEST_F(EditorForm, DisabledTextRunsNoScan) {
    Form2->DisableMemo1();
    ScanHeld = false;
    Form2->Memo1->setPlainText(QStringLiteral("[[1-7]]"));
    EXPECT_FALSE(PadShown());
    EXPECT_FALSE(ScanHeld);
}

// --- insertion ------------------------------------------------------------------------------

TEST_F(EditorForm, LineAnchoredInsertion) {
    enum Kind { Action, Condition, Label, Motion };
    const struct {
        const char* what;
        Kind kind;
        const char16_t* entry;
        const char16_t* before;
        int start, length;
        const char16_t* after;
        int caret;
    } cases[] = {
        {"action, caret mid-line", Action, u"とまれ", u"ab\ncd\n", 4, 0, u"ab\n\tとまれ\ncd\n", 8},
        {"action on a step label line", Action, u"とまれ", u"：はじめのだん\n", 3, 0, u"\tとまれ\n：はじめのだん\n", 5},
        {"action replaces the selected line", Action, u"とまれ", u"ab\ncd\nef", 4, 1, u"ab\n\tとまれ\n\nef", 8},
        {"action, multi-line selection: first line only", Action, u"そのまま", u"ab\ncd\nef", 1, 5, u"\tそのまま\n\ncd\nef", 6},
        {"the empty action", Action, u"", u"ab", 0, 0, u"\t\nab", 2},
        {"condition joins the line", Condition, u"まえだ", u"ab\n：１のだん", 3, 0, u"ab\n\tまえだ：１のだん", 7},
        {"condition replaces the selected line", Condition, u"みぎだ", u"ab\ncd", 2, 2, u"\tみぎだ\ncd", 4},
        {"label at the caret", Label, u"：おわりのだん", u"\tまえだ", 4, 0, u"\tまえだ：おわりのだん\n", 12},
        {"label replaces the selection", Label, u"：２のだん", u"abXYcd", 2, 2, u"ab：２のだん\ncd", 8},
        {"label typed by hand", Label, u"：ぼくのだん", u"", 0, 0, u"：ぼくのだん\n", 7},
        {"motion, nothing selected", Motion, u"とまれ", u"ab", 1, 0, u"\tとまれ\nab", 5},
        {"motion replaces the line without a break", Motion, u"とまれ", u"ab\ncd", 3, 1, u"ab\n\tとまれ", 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Program(Q(c.before), c.start, c.length);
        switch (c.kind) {
        case Action:
            Form2->ComboBox1->setEditText(Q(c.entry));
            QTest::mouseClick(Form2->SpeedButton4, Qt::LeftButton);
            break;
        case Condition:
            Form2->ComboBox2->setEditText(Q(c.entry));
            QTest::mouseClick(Form2->SpeedButton5, Qt::LeftButton);
            break;
        case Label:
            Form2->cbox_dan->setEditText(Q(c.entry));
            QTest::mouseClick(Form2->btn_dan, Qt::LeftButton);
            break;
        case Motion:
            Form2->Edit3->setText(Q(c.entry));
            Form2->InsertMotion();
            break;
        }
        EXPECT_EQ(Text(), Q(c.after));
        EXPECT_EQ(Caret(), c.caret);
        EXPECT_TRUE(Form2->Memo1->isEnabled());
        EXPECT_TRUE(Form2->Memo1->hasFocus());
        EXPECT_FALSE(PadShown());
        // Lists insert and then scan; the motion picker leaves the flag alone.
        EXPECT_EQ(ScanHeld, true);
    }
}

TEST_F(EditorForm, MotionInsertionRunsNoScan) {
    Program(QStringLiteral("[[1-7]]"), 0);
    ScanHeld = false;
    Form2->Edit3->setText(QStringLiteral("とまれ"));
    Form2->InsertMotion();
    EXPECT_EQ(Text(), QStringLiteral("\tとまれ\n[[1-7]]"));
    EXPECT_FALSE(PadShown());
    EXPECT_FALSE(ScanHeld);
}

TEST_F(EditorForm, EveryListTriggerInserts) {
    const struct { const char* what; std::function<void()> act; const char16_t* expected; } cases[] = {
        {"action chosen with the down arrow", [] { QTest::keyClick(Form2->ComboBox1, Qt::Key_Down); },
         u"\tぜんしん       [[1-7]]、[[1-7]]\n"},
        {"up arrow in the action list", [] {
             Form2->ComboBox1->setCurrentIndex(2);
             QTest::keyClick(Form2->ComboBox1, Qt::Key_Up);
         }, u"\tとまれ\n"},
        {"condition chosen", [] { QTest::keyClick(Form2->ComboBox2, Qt::Key_Down); }, u"\tまえだ"},
        {"Enter in the condition list", [] {
             Form2->ComboBox2->setEditText(QStringLiteral("ひだりだ"));
             QTest::keyClick(Form2->ComboBox2, Qt::Key_Return);
         }, u"\tひだりだ"},
        {"step label chosen", [] { QTest::keyClick(Form2->cbox_dan, Qt::Key_Down); }, u"：[[1-255]]のだん\n"},
        {"Enter in the step-label list", [] { QTest::keyClick(Form2->cbox_dan, Qt::Key_Return); }, u"：１のだん\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        Program(QString());
        c.act();
        EXPECT_EQ(Text(), Q(c.expected));
    }
}

// Turned over a list on the way down the window, the wheel would insert an entry per notch: a
// list takes it only when it has the focus.
TEST_F(EditorForm, AListTakesTheWheelOnlyWithTheFocus) {
    Program(QString());
    QWidget* under = Form2->ComboBox1->lineEdit();
    const auto notch = [under] {
        const QPointF at = QRectF(under->rect()).center();
        QWheelEvent wheel(at, under->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        qApp->notify(under, &wheel);
    };
    notch();
    notch();
    EXPECT_EQ(Text(), QString());
    EXPECT_TRUE(Form2->Memo1->hasFocus()) << "the wheel gives no focus either";
    Form2->ComboBox1->setFocus();
    notch();
    EXPECT_EQ(Text(), QStringLiteral("\tぜんしん       [[1-7]]、[[1-7]]\n"));
}

// The input-mode groups are framed as on the design's platform: the caption on the frame's top
// line, the items inside the frame and below the caption, clear of its lines.
TEST_F(EditorForm, InputModeItemsLieInsideTheirFrame) {
    for (QGroupBox* group : {Form2->RadioGroup1, Form2->RadioGroup2}) {
        SCOPED_TRACE(group->objectName().toStdString());
        const int caption = group->fontMetrics().height();
        const QRect inside(2, caption / 2 + 2, group->width() - 4, group->height() - caption / 2 - 4);
        for (QRadioButton* item : group->findChildren<QRadioButton*>()) {
            EXPECT_TRUE(inside.contains(item->geometry())) << item->text().toStdString();
            EXPECT_GE(item->y(), caption) << "below the caption";
        }
    }
}

TEST_F(EditorForm, UpArrowInsertsOnceAndKeepsTheEntry) {
    Program(QString());
    Form2->ComboBox1->setCurrentIndex(9);
    QTest::keyClick(Form2->ComboBox1, Qt::Key_Up);
    EXPECT_EQ(Text(), QStringLiteral("\tそのまま\n"));
    EXPECT_EQ(Form2->ComboBox1->currentIndex(), 9);
}

TEST_F(EditorForm, ChoosingFromTheOpenListWithTheMouseInserts) {
    Program(QString());
    QComboBox* list = Form2->ComboBox2;
    list->showPopup();
    Settle();
    QAbstractItemView* view = list->view();
    const QRect item = view->visualRect(list->model()->index(2, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item.center());
    Settle();
    EXPECT_EQ(Text(), QStringLiteral("\tひだりだ"));
}

TEST_F(EditorForm, LeavingAListWithAMatchingTextInsertsNothing) {
    Program(QStringLiteral("ab"));
    Form2->ComboBox2->setFocus();
    Form2->ComboBox2->setEditText(QStringLiteral("みぎだ"));
    Form2->Memo1->setFocus();
    Settle();
    EXPECT_EQ(Text(), QStringLiteral("ab"));
    EXPECT_EQ(Form2->ComboBox2->count(), 19);
}

// --- whole lines through the clipboard --------------------------------------------------------

TEST_F(EditorForm, CutAndCopyTakeWholeLines) {
    const QString text = QStringLiteral("l1\nline2\nline3\nline4\nl5");
    const struct { const char* what; int start, length; const char* taken; } cases[] = {
        {"middle of line 2 to middle of line 4", 5, 12, "line2\nline3\nline4\n"},
        {"caret inside a line", 4, 0, "line2\n"},
        {"caret at a line's end", 8, 0, "line2\n"},
        {"selection ending right after a line break", 3, 6, "line2\n"},
        {"last line without a final break", 22, 1, "l5"},
        {"caret at the end of the text", 23, 0, "l5"},
        {"caret at the start of a line", 9, 0, ""},
        {"caret at offset 0", 0, 0, ""},
    };
    for (bool cut : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(cut ? "cut: " : "copy: ") + c.what);
            QGuiApplication::clipboard()->setText(QStringLiteral("old"));
            Program(text, c.start, c.length);
            QTest::mouseClick(cut ? Form2->SpeedButton1 : Form2->SpeedButton3, Qt::LeftButton);
            const QString taken = QString::fromUtf8(c.taken);
            EXPECT_EQ(QGuiApplication::clipboard()->text(), taken.isEmpty() ? QStringLiteral("old") : taken);
            EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasHtml());
            QString rest = text;
            if (cut && !taken.isEmpty()) rest.remove(text.indexOf(taken), taken.size());
            EXPECT_EQ(Text(), rest);
        }
    }
}

TEST_F(EditorForm, KeyboardCopyOfABoldPlaceholderIsPlainText) {
    ScanHeld = false;
    Form2->Memo1->setPlainText(QStringLiteral("a[[1-7]]"));
    ASSERT_TRUE(PadShown());
    Form3->close();
    Settle();
    ASSERT_TRUE(Form2->Memo1->isEnabled());
    QTest::keyClick(Form2->Memo1, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("[[1-7]]"));
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasHtml());
    ScanHeld = true;
    QTest::keyClick(Form2->Memo1, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(Text(), QStringLiteral("a"));
}

TEST_F(EditorForm, PasteGoesBeforeTheCaretsLine) {
    QGuiApplication::clipboard()->setText(QStringLiteral("\tとまれ\n"));
    Program(QStringLiteral("ab\ncdef\n"), 5, 1);
    QTest::mouseClick(Form2->SpeedButton2, Qt::LeftButton);
    EXPECT_EQ(Text(), QStringLiteral("ab\n\tとまれ\ncdef\n"));
    // Cut lines come back whole.
    Select(0, 1);
    QTest::mouseClick(Form2->SpeedButton1, Qt::LeftButton);
    Select(Text().size());
    QTest::mouseClick(Form2->SpeedButton2, Qt::LeftButton);
    EXPECT_EQ(Text(), QStringLiteral("\tとまれ\ncdef\nab\n"));
}

// --- the small speed buttons ----------------------------------------------------------------

TEST_F(EditorForm, DeleteCharacterActsWhereTheFocusIs) {
    Program(QStringLiteral("abc"), 3);
    Form2->Edit1->setText(QStringLiteral("kame"));
    Form2->Edit1->setFocus();
    QTest::mouseClick(Form2->SpeedButton7, Qt::LeftButton);
    EXPECT_EQ(Form2->Edit1->text(), QStringLiteral("kam"));
    EXPECT_EQ(Text(), QStringLiteral("abc"));

    Form2->Memo1->setFocus();
    QTest::mouseClick(Form2->SpeedButton7, Qt::LeftButton);
    EXPECT_EQ(Text(), QStringLiteral("ab"));

    Form2->ComboBox1->setFocus();  // neither field: the program text
    QTest::mouseClick(Form2->SpeedButton7, Qt::LeftButton);
    EXPECT_EQ(Text(), QStringLiteral("a"));
    EXPECT_EQ(Form2->ComboBox1->currentText(), QStringLiteral("ぜんしん  [[1-7]]、[[1-7]]"));

    Select(0, 1);
    Form2->Memo1->setFocus();
    QTest::mouseClick(Form2->SpeedButton7, Qt::LeftButton);
    EXPECT_EQ(Text(), QString());
}

TEST_F(EditorForm, NewLineAndBlankGoToTheTextWhereverTheFocusIs) {
    Program(QStringLiteral("abcd"), 1, 2);
    Form2->Edit1->setFocus();
    QTest::mouseClick(Form2->SpeedButton8, Qt::LeftButton);
    EXPECT_EQ(Text(), QStringLiteral("a\nd"));
    EXPECT_TRUE(ScanHeld);  // not the Enter key: the flag stays
    QTest::mouseClick(Form2->SpeedButton9, Qt::LeftButton);
    EXPECT_EQ(Text(), QStringLiteral("a\n\td"));
    EXPECT_TRUE(Form2->Edit1->hasFocus());
}

TEST_F(EditorForm, NumberOnlyFromTheText) {
    Program(QStringLiteral("a\nb"), 1);
    Form2->ComboBox2->setFocus();
    QTest::mouseClick(Form2->SpeedButton6, Qt::LeftButton);
    EXPECT_FALSE(PadShown());

    Form3->ScrollBar1->setValue(90);
    Form2->Memo1->setFocus();
    QTest::mouseClick(Form2->SpeedButton6, Qt::LeftButton);
    ASSERT_TRUE(PadShown());
    EXPECT_EQ(PadMaximum(), 255);
    EXPECT_EQ(PadValue(), 90);
    Settle();
    Fill(QStringLiteral("12"));
    EXPECT_EQ(Text(), QStringLiteral("a１２\nb"));
    EXPECT_EQ(Caret(), 4);  // the start of the next line
}

TEST_F(EditorForm, UndoAndRedoWork) {
    Program(QStringLiteral("ab"), 2);
    QTest::keyClicks(Form2->Memo1, QStringLiteral("cd"));
    ASSERT_EQ(Text(), QStringLiteral("abcd"));
    QTest::keyClick(Form2->Memo1, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Text(), QStringLiteral("ab"));
    QTest::keyClick(Form2->Memo1, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(Text(), QStringLiteral("abcd"));
}

TEST_F(EditorForm, ShiftEnterMakesAWholeNewLine) {
    Program(QStringLiteral("ab"), 1);
    QTest::keyClick(Form2->Memo1, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(Form2->Memo1->document()->blockCount(), 2);
    EXPECT_EQ(Text(), QStringLiteral("a\nb"));
}

// --- files ----------------------------------------------------------------------------------

TEST_F(EditorForm, FilesAreReadAndWrittenUnchanged) {
    QTemporaryDir dir;
    // "：はじめのだん" CR LF, tab "とまれ" CR LF, then a last line without a break.
    const QByteArray cases[] = {
        QByteArray("\x81\x46\x82\xCD\x82\xB6\x82\xDF\x82\xCC\x82\xBE\x82\xF1\r\n\t\x82\xC6\x82\xDC\x82\xEA\r\n"),
        QByteArray("\x81\x46\x82\x50\x82\xCC\x82\xBE\x82\xF1\r\n\t\x82\xDC\x82\xA6\x82\xBE"),
    };
    for (const QByteArray& bytes : cases) {
        const QString in = dir.filePath(QStringLiteral("in.z10")), out = dir.filePath(QStringLiteral("out.z10"));
        QFile f(in);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        ScanHeld = true;
        QString error;
        ASSERT_TRUE(Form2->LoadProgramFile(in, &error)) << error.toStdString();
        EXPECT_EQ(Caret(), Text().size());
        ASSERT_TRUE(Form2->SaveProgramFile(out, &error)) << error.toStdString();
        QFile g(out);
        ASSERT_TRUE(g.open(QIODevice::ReadOnly));
        EXPECT_EQ(g.readAll(), bytes);
    }
    EXPECT_EQ(Text(), QStringLiteral("：１のだん\n\tまえだ"));
    QString error;
    EXPECT_FALSE(Form2->LoadProgramFile(dir.filePath(QStringLiteral("none.z10")), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(Form2->SaveProgramFile(dir.filePath(QStringLiteral("no/such/dir.z10")), &error));
}
