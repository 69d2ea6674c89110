// Input modes, the alphabet strip, and saving, renaming and cancelling against a stand-in for the
// main window, with real files in a temporary folder.
#include "EditorFixture.h"
#include "FakeHost.h"
#include "ProgramFiles.h"

#include <csignal>
#include <sys/resource.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <deque>
#include <vector>

#include "editor/EditorHost.h"
#include "editor/SaveDialog.h"
#include "platform/FileLookup.h"
#include "platform/ShiftJis.h"
#include "platform/gui/Dialogs.h"

namespace {

QString Q(const char16_t* s) { return QString::fromUtf16(s); }

class Answers : public zorvik::Dialogs {
public:
    void Warning(QWidget*, const QString&, const QString&) override {}
    void Error(QWidget*, const QString& text) override { errors.push_back(text); }
    bool ConfirmOkCancel(QWidget*, const QString& text) override {
        questions.push_back(text);
        return confirm;
    }
    QString OpenFile(QWidget*, const QString&, const QString&) override { return {}; }
    QString SaveFile(QWidget*, const QString& initial, const QString& filter) override {
        saveInitial = initial;
        saveFilter = filter;
        return saveAnswer;
    }
    bool confirm = true;
    QString saveAnswer, saveInitial, saveFilter;
    std::vector<QString> questions, errors;
};

class EditorFiles : public EditorFixture {
public:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        zorvik::SetEditorHost(&host);
        zorvik::SetDialogs(&answers);
        EditorFixture::SetUp();
    }
    void TearDown() override {
        EditorFixture::TearDown();
        zorvik::SetDialogs(nullptr);
        zorvik::SetEditorHost(nullptr);
    }

    QString Path(const QString& name) const { return folder + u'/' + name; }
    // A fresh folder, editor, stand-in and answers for the next case of a table.
    void NextCase() {
        TearDown();
        folder = dir.path() + QStringLiteral("/case") + QString::number(++cases);
        QDir().mkpath(folder);
        answers = Answers();
        host = FakeHost();
        SetUp();
    }


    // The editor opened by the main window on `path`, named `name`.
    void Opened(const QString& path, const QString& name, const QString& text) {
        host.currentFile = path;
        host.currentName = name;
        host.pathField = path;
        host.fileField = name;
        // Through the editor's own opening, which remembers whether the program came from its file.
        ASSERT_TRUE(Form2->OpenProgram(path, name, Form2->geometry(), QFileInfo(path).isFile() ? path : QString()));
        if (Form3->isVisible()) Form3->hide();
        Program(text);
    }

    QStringList Files() const { return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot); }

    QTemporaryDir dir;
    QString folder = dir.path();
    int cases = 0;
    FakeHost host;
    Answers answers;
};

using InputModes = EditorFiles;
using AlphabetStrip = EditorFiles;
using Saving = EditorFiles;

const QString kQuestion = QStringLiteral("おなじ名前のファイルがあります。書きかえますよ。");

}  // namespace

// ---- input modes ----

TEST(EditorStart, ModesHiddenAndStripFilledAtCreation) {
    TForm2 form;
    EXPECT_TRUE(form.RadioGroup1->isHidden());
    EXPECT_TRUE(form.RadioGroup2->isHidden());
    EXPECT_TRUE(form.RadioGroup1Items[0]->isChecked());
    EXPECT_TRUE(form.RadioGroup2Items[2]->isChecked());
    EXPECT_EQ(form.RadioGroup1->title(), QStringLiteral("入力モード"));
    EXPECT_EQ(form.RadioGroup2Items[1]->text(), QStringLiteral("カタカナ"));
    EXPECT_TRUE(form.Memo1->testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_FALSE(form.Edit1->testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_EQ(form.Alphabet->text(), QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"));
    EXPECT_TRUE(form.Alphabet->isReadOnly());
}

TEST_F(InputModes, GroupsAndStripFollowTheFocus) {
    Form2->Edit1->setFocus();
    Settle();
    EXPECT_FALSE(Form2->RadioGroup1->isVisible());
    EXPECT_TRUE(Form2->RadioGroup2->isVisible());
    EXPECT_TRUE(Form2->Alphabet->isVisible());
    QTest::mouseClick(Form2->Memo1->viewport(), Qt::LeftButton);
    Settle();
    EXPECT_TRUE(Form2->Memo1->hasFocus());
    EXPECT_TRUE(Form2->RadioGroup1->isVisible());
    EXPECT_FALSE(Form2->RadioGroup2->isVisible());
    EXPECT_FALSE(Form2->Alphabet->isVisible());
}

TEST_F(InputModes, AClickThatActivatesTheWindowKeepsItsField) {
    // The window system reports the activation after the click that asked for it.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    for (QLineEdit* field : {Form2->ComboBox1->lineEdit(), Form2->Edit1}) {
        SCOPED_TRACE(field->objectName().toStdString());
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        QTest::mouseClick(field, Qt::LeftButton);
        Form2->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form2));
        Settle();
        EXPECT_TRUE(field->hasFocus());
        // The name's strip and its own mode choice come with the name.
        EXPECT_EQ(Form2->Alphabet->isVisible(), field == Form2->Edit1);
        EXPECT_EQ(Form2->RadioGroup2->isVisible(), field == Form2->Edit1);
    }
    // An activation without a click gives the program text the keyboard, as before.
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    Form2->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form2));
    Settle();
    EXPECT_TRUE(Form2->Memo1->hasFocus());
}

TEST_F(InputModes, EachControlKeepsItsOwnMode) {
    Form2->Memo1->setFocus();
    Settle();
    QTest::mouseClick(Form2->RadioGroup1Items[1], Qt::LeftButton);  // "カタカナ" for the text
    Settle();
    EXPECT_TRUE(Form2->Memo1->hasFocus());
    EXPECT_EQ(Form2->Memo1Mode(), TForm2::InputMode::Katakana);
    EXPECT_TRUE(Form2->Memo1->testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_EQ(Form2->Edit1Mode(), TForm2::InputMode::Direct);

    Form2->Edit1->setFocus();
    Settle();
    EXPECT_TRUE(Form2->RadioGroup2Items[2]->isChecked());
    EXPECT_FALSE(Form2->Edit1->testAttribute(Qt::WA_InputMethodEnabled));
    QTest::mouseClick(Form2->RadioGroup2Items[0], Qt::LeftButton);  // "ひらがな" for the name
    Settle();
    EXPECT_TRUE(Form2->Edit1->hasFocus());
    EXPECT_EQ(Form2->Edit1Mode(), TForm2::InputMode::Hiragana);
    EXPECT_TRUE(Form2->Edit1->testAttribute(Qt::WA_InputMethodEnabled));

    Form2->Memo1->setFocus();
    Settle();
    QTest::mouseClick(Form2->RadioGroup1Items[2], Qt::LeftButton);  // "英数字" for the text
    Settle();
    EXPECT_FALSE(Form2->Memo1->testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_EQ(Form2->Edit1Mode(), TForm2::InputMode::Hiragana);
}

// ---- the alphabet strip ----

TEST_F(AlphabetStrip, HoverSelectsTheCharacterTheFieldDrawsThere) {
    Form2->Edit1->setFocus();
    Settle();
    QLineEdit* strip = Form2->Alphabet;
    const QString text = strip->text();
    const int y = strip->height() / 2;
    // Where the field's own nearest caret position steps from i to i + 1 lies inside character i.
    int found = 0;
    for (int x = 0, last = strip->cursorPositionAt(QPoint(0, y)); x < strip->width(); ++x) {
        const int now = strip->cursorPositionAt(QPoint(x, y));
        if (now == last) continue;
        ASSERT_EQ(now, last + 1);
        QTest::mouseMove(strip, QPoint(x, y));
        EXPECT_EQ(strip->selectedText(), text.mid(last, 1)) << "x " << x;
        last = now;
        ++found;
    }
    EXPECT_EQ(found, 36);
    EXPECT_EQ(Form2->AlphabetCharAt(-20), 0);
    EXPECT_EQ(Form2->AlphabetCharAt(strip->width() - 1), 36);
}

TEST_F(AlphabetStrip, ClicksAppendAtTheNamesCaret) {
    Form2->Edit1->setText(QStringLiteral("kame"));
    Form2->Edit1->setFocus();
    Form2->Edit1->end(false);
    Settle();
    QLineEdit* strip = Form2->Alphabet;
    const auto click = [&](int index) {
        int x = 0;
        while (Form2->AlphabetCharAt(x) != index) ++x;
        QTest::mouseMove(strip, QPoint(x + 2, 10));
        QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier, QPoint(x + 2, 10));
    };
    click(0);   // A
    click(27);  // 1
    EXPECT_EQ(Form2->Edit1->text(), QStringLiteral("kameA1"));
    EXPECT_TRUE(Form2->Edit1->hasFocus());
    EXPECT_TRUE(strip->isVisible());
    EXPECT_EQ(strip->selectedText(), QStringLiteral("1"));

    // In place of the name's selection.
    Form2->Edit1->setSelection(0, 4);
    click(25);  // Z
    EXPECT_EQ(Form2->Edit1->text(), QStringLiteral("ZA1"));
}

TEST_F(AlphabetStrip, RightOfTheLastCharacterInsertsNothing) {
    Form2->Edit1->setText(QStringLiteral("kame"));
    Form2->Edit1->setFocus();
    Settle();
    QLineEdit* strip = Form2->Alphabet;
    const QPoint right(strip->width() - 3, 10);
    QTest::mouseMove(strip, QPoint(5, 10));
    QTest::mouseMove(strip, right);
    EXPECT_TRUE(strip->selectedText().isEmpty());
    QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier, right);
    EXPECT_EQ(Form2->Edit1->text(), QStringLiteral("kame"));
}

// ---- saving ----

TEST_F(Saving, SavePaths) {
    const struct {
        const char* name;
        const char16_t* typed;       // the name in Edit1 when "しまう" is pressed
        const char* existing;        // another program already in the folder, or nullptr
        bool confirm;                // the answer to the overwrite question
        bool asked;
        const char* target;          // CurrentFile afterwards
        const char* written;         // the file that gets the program, nullptr: nothing written
        const char16_t* shownName;   // Edit1 and CurrentName afterwards
    } cases[] = {
        {"unchanged name: no question", u"kame", nullptr, true, false, "kame.z10", "kame.z10", u"kame"},
        {"another existing program, OK", u"neko", "neko.z10", true, true, "neko.z10", "neko.z10", u"neko"},
        {"another existing program, Cancel", u"neko", "neko.z10", false, true, nullptr, nullptr, u"neko"},
        {"a new name", u"inu", nullptr, true, false, "inu.z10", "inu.z10", u"inu"},
        {"a name with a dot", u"ab.cd", nullptr, true, false, "ab.z10", "ab.z10", u"ab"},
        {"an empty name", u"", nullptr, true, false, ".z10", ".z10", u""},
        // The existing program is overwritten, not doubled by a second file differing in case.
        {"the opened name in other letter case is asked for", u"KAME", nullptr, true, true, "KAME.z10", "kame.z10",
         u"KAME"},
        {"...and Cancel there writes nothing", u"KAME", nullptr, false, true, nullptr, nullptr, u"KAME"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NextCase();
        answers.confirm = c.confirm;
        const QString opened = Path(QStringLiteral("kame.z10"));
        Write(opened, "old kame\r\n");
        if (c.existing) Write(Path(QString::fromLatin1(c.existing)), "old other\r\n");
        const QString program = QStringLiteral("：はじめのだん\n\tぜんしん  ７ ， ７\n");
        Opened(opened, QStringLiteral("kame"), program);
        Form2->Edit1->setText(Q(c.typed));
        const QStringList before = Files();

        QTest::mouseClick(Form2->save, Qt::LeftButton);
        Settle();

        EXPECT_EQ(answers.questions.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(answers.questions[0], kQuestion);
        }
        EXPECT_TRUE(answers.errors.empty());
        if (c.written) {
            const QString target = Path(QString::fromLatin1(c.written));
            EXPECT_EQ(Read(target), OnDisk(program));
            EXPECT_FALSE(Form2->isVisible());
            EXPECT_EQ(host.currentFile, Path(QString::fromLatin1(c.target)));
            EXPECT_EQ(host.currentName, Q(c.shownName));
            EXPECT_EQ(Form2->Edit1->text(), Q(c.shownName));
            EXPECT_EQ(host.fileField, Q(c.shownName));
            EXPECT_EQ(host.writeCaption, QStringLiteral("ほんやく"));
            EXPECT_EQ(host.mainText, program.chopped(1));
            EXPECT_EQ(host.openDialog, host.currentFile);
            // No second file for a name that differs only in case, and no scratch file left.
            QStringList expected = before;
            if (!expected.contains(QString::fromLatin1(c.written))) expected << QString::fromLatin1(c.written);
            expected.sort();
            EXPECT_EQ(Files(), expected);
        } else {
            EXPECT_TRUE(Form2->isVisible());
            EXPECT_EQ(Files(), before);
            EXPECT_EQ(Read(opened), QByteArray("old kame\r\n"));
            if (c.existing) {
                EXPECT_EQ(Read(Path(QString::fromLatin1(c.existing))), QByteArray("old other\r\n"));
            }
            // Declined: the main window's current file and the editor's save folder as they were.
            EXPECT_EQ(host.currentFile, opened);
            EXPECT_EQ(host.currentName, QStringLiteral("kame"));
            EXPECT_EQ(Form2->SaveDialog1->FileName, opened);
            EXPECT_EQ(Form2->Edit1->text(), Q(c.typed));
            EXPECT_EQ(host.mainText, QStringLiteral("main text"));
            EXPECT_EQ(Text(), program);
        }
    }
}

TEST_F(Saving, RenameSavesInTheChosenFolder) {
    const QString opened = Path(QStringLiteral("kame.z10"));
    Write(opened, "old kame\r\n");
    QDir().mkpath(Path(QStringLiteral("other")));
    Opened(opened, QStringLiteral("kame"), QStringLiteral("：はじめのだん\n"));
    answers.saveAnswer = Path(QStringLiteral("other/neko.txt"));

    QTest::mouseClick(Form2->Button1, Qt::LeftButton);
    Settle();

    EXPECT_EQ(answers.saveInitial, opened);
    EXPECT_EQ(answers.saveFilter, QStringLiteral("*.z10 (*.z10)"));
    EXPECT_TRUE(answers.questions.empty());
    EXPECT_EQ(Read(Path(QStringLiteral("other/neko.z10"))), OnDisk(QStringLiteral("：はじめのだん\n")));
    EXPECT_EQ(Read(opened), QByteArray("old kame\r\n"));
    EXPECT_EQ(host.pathField, answers.saveAnswer);
    EXPECT_EQ(host.currentFile, Path(QStringLiteral("other/neko.z10")));
    EXPECT_EQ(host.currentName, QStringLiteral("neko"));
    EXPECT_EQ(host.fileField, QStringLiteral("neko"));
    EXPECT_EQ(Form2->SaveDialog1->FileName, Path(QStringLiteral("other/neko.z10")));
    EXPECT_FALSE(Form2->isVisible());
}

TEST_F(Saving, RenameCancelledOrDeclinedChangesNothing) {
    const struct { const char* name; const char* answer; bool asked; } cases[] = {
        {"dialog cancelled", "", false},
        {"overwrite declined", "neko.z10", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NextCase();
        const QString opened = Path(QStringLiteral("kame.z10"));
        Write(opened, "old kame\r\n");
        Write(Path(QStringLiteral("neko.z10")), "old neko\r\n");
        Opened(opened, QStringLiteral("kame"), QStringLiteral("x\n"));
        host.pathField = QStringLiteral("path field");
        answers.confirm = false;
        answers.saveAnswer = *c.answer ? Path(QString::fromLatin1(c.answer)) : QString();

        QTest::mouseClick(Form2->Button1, Qt::LeftButton);
        Settle();

        EXPECT_EQ(answers.questions.size(), c.asked ? 1u : 0u);
        EXPECT_EQ(Read(Path(QStringLiteral("neko.z10"))), QByteArray("old neko\r\n"));
        EXPECT_EQ(Read(opened), QByteArray("old kame\r\n"));
        EXPECT_TRUE(Form2->isVisible());
        EXPECT_EQ(host.currentFile, opened);
        EXPECT_EQ(host.currentName, QStringLiteral("kame"));
        EXPECT_EQ(host.pathField, QStringLiteral("path field"));
        EXPECT_EQ(Form2->Edit1->text(), QStringLiteral("kame"));
        EXPECT_EQ(Form2->SaveDialog1->FileName, opened);
        EXPECT_EQ(host.writeCaption, QStringLiteral("書き込み"));
    }
}

TEST_F(Saving, CancelWritesNothingAndHandsNothingOver) {
    const QString opened = Path(QStringLiteral("kame.z10"));
    Write(opened, "old kame\r\n");
    Opened(opened, QStringLiteral("kame"), QStringLiteral("changed\n"));
    QTest::mouseClick(Form2->Button2, Qt::LeftButton);
    Settle();
    EXPECT_FALSE(Form2->isVisible());
    EXPECT_EQ(Read(opened), QByteArray("old kame\r\n"));
    EXPECT_EQ(host.writeCaption, QStringLiteral("ほんやく"));
    EXPECT_EQ(host.mainText, QStringLiteral("main text"));
    EXPECT_EQ(host.currentFile, opened);
    EXPECT_EQ(host.fileField, QStringLiteral("kame"));
}

// The pad does not block the editor's buttons; putting the editor away takes the pad with it,
// and a later save or cancel writes the program as it stood.
TEST_F(Saving, SaveOrCancelWhileThePadIsOutPutsThePadAway) {
    for (QPushButton* TForm2::*which : {&TForm2::save, &TForm2::Button2}) {
        NextCase();
        QPushButton* button = Form2->*which;
        const QString opened = Path(QStringLiteral("kame.z10"));
        Write(opened, "old\r\n");
        Opened(opened, QStringLiteral("kame"), QString());
        ScanHeld = false;
        Form2->Memo1->setPlainText(QStringLiteral("\tまて [[1-9]]\n"));
        Settle();
        ASSERT_TRUE(PadShown());
        QTest::mouseClick(button, Qt::LeftButton);
        Settle();
        EXPECT_FALSE(Form2->isVisible());
        EXPECT_FALSE(PadShown()) << button->objectName().toStdString();
    }
}

// A program that cannot be written: the error box names the file and why, the old file stays
// whole, nothing is handed over and the editor stays open with the text.
TEST_F(Saving, UnwritableTargets) {
    enum Obstacle { MissingFolder, FolderInTheWay, WriteFails };
    const struct { const char* name; Obstacle obstacle; int kana; } cases[] = {
        {"the save folder does not exist", MissingFolder, 0},
        {"a folder stands where the file would go", FolderInTheWay, 0},
        {"the write fails half way (file size limit)", WriteFails, 20000},
        // Small enough to sit in a write buffer until the file is closed.
        {"the write fails at the end (file size limit)", WriteFails, 3000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NextCase();
        QString opened = Path(QStringLiteral("kame.z10"));
        QString text = QStringLiteral("：はじめのだん\n");
        switch (c.obstacle) {
            case MissingFolder: opened = Path(QStringLiteral("gone/kame.z10")); break;
            case FolderInTheWay: QDir().mkpath(opened); break;
            case WriteFails:
                Write(opened, "old kame\r\n");
                text += QString(c.kana, u'あ');
                break;
        }
        Opened(opened, QStringLiteral("kame"), text);

        rlimit saved{};
        void (*oldHandler)(int) = SIG_DFL;
        if (c.obstacle == WriteFails) {
            getrlimit(RLIMIT_FSIZE, &saved);
            rlimit small = saved;
            small.rlim_cur = 4096;
            oldHandler = std::signal(SIGXFSZ, SIG_IGN);
            setrlimit(RLIMIT_FSIZE, &small);
        }
        QTest::mouseClick(Form2->save, Qt::LeftButton);
        if (c.obstacle == WriteFails) {
            setrlimit(RLIMIT_FSIZE, &saved);
            std::signal(SIGXFSZ, oldHandler);
        }
        Settle();

        ASSERT_EQ(answers.errors.size(), 1u);
        EXPECT_TRUE(answers.errors[0].contains(opened)) << answers.errors[0].toStdString();
        const QString reason = answers.errors[0].section(u'\n', 1);
        EXPECT_GT(reason.size(), 0) << "the reason";
        EXPECT_FALSE(reason.contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) << "in words a child reads";
        EXPECT_TRUE(Form2->isVisible());
        EXPECT_EQ(Text(), text);
        EXPECT_EQ(host.mainText, QStringLiteral("main text"));
        EXPECT_EQ(host.writeCaption, QStringLiteral("書き込み"));
        EXPECT_EQ(host.fileField, QStringLiteral("kame"));
        if (c.obstacle == WriteFails) {
            EXPECT_EQ(Read(opened), QByteArray("old kame\r\n"));
            EXPECT_EQ(Files(), QStringList{QStringLiteral("kame.z10")}) << "no scratch file left";
        }
    }
}

TEST_F(Saving, OpeningLoadsTheProgramOrStartsANewOne) {
    const QString path = Path(QStringLiteral("kame.z10"));
    Write(path, OnDisk(QStringLiteral("：はじめのだん\n\tとまれ\n：２のだん\n")));
    ASSERT_TRUE(Form2->OpenProgram(path, QStringLiteral("kame"), QRect(30, 40, 634, 380), path));
    EXPECT_EQ(Form2->lfilename->text(), path);
    EXPECT_EQ(Form2->SaveDialog1->FileName, path);
    EXPECT_EQ(Form2->Edit1->text(), QStringLiteral("kame"));
    EXPECT_EQ(Form2->geometry().topLeft(), QPoint(30, 40)) << "its client area over the main window's";
    EXPECT_EQ(Form2->size(), QSize(634, 380)) << "the main window's width and height";
    EXPECT_EQ(Caret(), Text().size());
    EXPECT_TRUE(Form2->Memo1->isEnabled());
    EXPECT_GE(Form2->cbox_dan->findText(QStringLiteral("：２のだん")), 0) << "the scan collected the labels";

    ASSERT_TRUE(Form2->OpenProgram(Path(QStringLiteral("neko.z10")), QStringLiteral("neko"), QRect(30, 40, 634, 380), {}));
    EXPECT_EQ(Text(), QStringLiteral("：はじめのだん\n"));
    EXPECT_EQ(Caret(), Text().size());

    EXPECT_FALSE(Form2->OpenProgram(path, QStringLiteral("kame"), QRect(30, 40, 634, 380), Path(QStringLiteral("none.z10"))));
    ASSERT_EQ(answers.errors.size(), 1u);
    EXPECT_TRUE(answers.errors[0].contains(QStringLiteral("none.z10")));
}

TEST_F(Saving, OpeningAProgramWithAPlaceholderPromptsIt) {
    const QString path = Path(QStringLiteral("kame.z10"));
    Write(path, OnDisk(QStringLiteral("\tまて [[1-9]]\nend\n")));
    ASSERT_TRUE(Form2->OpenProgram(path, QStringLiteral("kame"), QRect(30, 40, 634, 380), path));
    Settle();
    EXPECT_TRUE(PadShown());
    EXPECT_EQ(Selected(), QStringLiteral("[[1-9]]")) << "the caret's move to the end keeps the prompted placeholder";
    EXPECT_EQ(PadMaximum(), 9);
}

TEST_F(Saving, WindowKeepsItsSizeAndTakesTheFocusFromThePointer) {
    EXPECT_TRUE(Form2->WMSysCommand(0xF000));
    EXPECT_TRUE(Form2->WMSysCommand(0xF008));
    EXPECT_FALSE(Form2->WMSysCommand(0xF010));  // move
    EXPECT_EQ(Form2->size(), QSize(600, 380));

    QWidget other;
    other.setGeometry(700, 80, 100, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    QTest::mouseMove(Form2, QPoint(590, 370));
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form2));

    // Not while the number pad is out: it keeps the keyboard.
    Program(QStringLiteral("x"), 0);
    QTest::mouseClick(Form2->SpeedButton6, Qt::LeftButton);  // "すうじ"
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form3));
    QTest::mouseMove(Form2, QPoint(590, 360));
    Settle();
    EXPECT_TRUE(Form3->isActiveWindow());
}

TEST_F(Saving, OverwriteKeepsPermissionsAndLinks) {
    const QString opened = Path(QStringLiteral("kame.z10"));
    Write(opened, "old kame\r\n");
    ASSERT_TRUE(QFile::setPermissions(opened, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    QDir().mkpath(Path(QStringLiteral("real")));
    Write(Path(QStringLiteral("real/neko.z10")), "old neko\r\n");
    ASSERT_TRUE(QFile::link(Path(QStringLiteral("real/neko.z10")), Path(QStringLiteral("neko.z10"))));

    Opened(opened, QStringLiteral("kame"), QStringLiteral("a\n"));
    QTest::mouseClick(Form2->save, Qt::LeftButton);
    EXPECT_EQ(Read(opened), OnDisk(QStringLiteral("a\n")));
    // Owner, group and others; not the flags Qt adds for the user running the test.
    const int mode = QFile::permissions(opened).toInt() & 0xF0FF;
    EXPECT_EQ(mode, (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup).toInt());

    Opened(opened, QStringLiteral("kame"), QStringLiteral("b\n"));
    Form2->Edit1->setText(QStringLiteral("neko"));
    QTest::mouseClick(Form2->save, Qt::LeftButton);
    EXPECT_EQ(answers.questions.size(), 1u);
    EXPECT_TRUE(QFileInfo(Path(QStringLiteral("neko.z10"))).isSymLink());
    EXPECT_EQ(Read(Path(QStringLiteral("real/neko.z10"))), OnDisk(QStringLiteral("b\n")));
    EXPECT_EQ(Files(), (QStringList{QStringLiteral("kame.z10"), QStringLiteral("neko.z10")}));
}

// A path with "*" could never be opened again, and the next save would put an empty program
// over it: such a name is refused with a word, and nothing is written or handed over.
TEST_F(Saving, NamesWithAStarOrASlashAreRefused) {
    // "/" would make the name a folder: the child is told that "/" cannot be used, not that some
    // folder is missing.
    for (const char* typed : {"ro*bo", "ro/bo", "/kame", "sub/"}) {
        SCOPED_TRACE(typed);
        NextCase();
        QDir().mkpath(Path(QStringLiteral("ro")));
        const QString opened = Path(QStringLiteral("kame.z10"));
        Write(opened, "old kame\r\n");
        Opened(opened, QStringLiteral("kame"), QStringLiteral("：はじめのだん\n"));
        Form2->Edit1->setText(QString::fromLatin1(typed));
        QTest::mouseClick(Form2->save, Qt::LeftButton);
        ASSERT_EQ(answers.errors.size(), 1u);
        const QChar refused = QString::fromLatin1(typed).contains(u'*') ? u'*' : u'/';
        EXPECT_TRUE(answers.errors[0].contains(QStringLiteral("「%1」は つかえません").arg(refused))) << answers.errors[0].toStdString();
        EXPECT_EQ(Files(), QStringList{QStringLiteral("kame.z10")});
        EXPECT_TRUE(QDir(Path(QStringLiteral("ro"))).isEmpty());
        EXPECT_EQ(Read(opened), QByteArray("old kame\r\n"));
        EXPECT_TRUE(Form2->isVisible());
        EXPECT_EQ(host.currentFile, opened);
        EXPECT_EQ(host.mainText, QStringLiteral("main text"));
    }
}

// Bytes that are no Shift-JIS show as a replacement mark and go back to the file unchanged,
// also when the text around them was edited.
TEST_F(Saving, BytesThatDoNotDecodeSurviveTheSave) {
    const QByteArray bytes("\x81\x46\x82\xCD\x80\xFF\x82\r\n\tab\xA0\xFD\r\n");
    const QString opened = Path(QStringLiteral("kame.z10"));
    Write(opened, bytes);
    ASSERT_TRUE(Form2->OpenProgram(opened, QStringLiteral("kame"), QRect(30, 40, 634, 380), opened));
    EXPECT_EQ(Text().count(QChar::ReplacementCharacter), 5);
    QTest::mouseClick(Form2->save, Qt::LeftButton);
    EXPECT_TRUE(answers.questions.empty()) << "nothing is lost, so nothing to ask";
    EXPECT_EQ(Read(opened), bytes);

    ASSERT_TRUE(Form2->OpenProgram(opened, QStringLiteral("kame"), QRect(30, 40, 634, 380), opened));
    Select(0);
    QTest::keyClicks(Form2->Memo1, QStringLiteral("x"));
    Select(Text().size());
    QTest::keyClicks(Form2->Memo1, QStringLiteral("y"));
    QTest::mouseClick(Form2->save, Qt::LeftButton);
    EXPECT_EQ(Read(opened), "x" + bytes + "y");
}

// Characters that Shift-JIS cannot hold are named before the save: OK writes "?" for them and
// the main window shows what was written; Cancel goes back to the editor with nothing written.
TEST_F(Saving, CharactersShiftJisCannotHoldAreNamedFirst) {
    const QString text = QStringLiteral("：はじめのだん\n\tまえだ€") + QString::fromUtf8("\xF0\x9F\x98\x80") +
                         QStringLiteral("€\n");
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        NextCase();
        const QString opened = Path(QStringLiteral("kame.z10"));
        Write(opened, "old kame\r\n");
        Opened(opened, QStringLiteral("kame"), text);
        answers.confirm = ok;
        QTest::mouseClick(Form2->save, Qt::LeftButton);
        ASSERT_EQ(answers.questions.size(), 1u);
        EXPECT_TRUE(answers.questions[0].contains(QStringLiteral("「€」「") + QString::fromUtf8("\xF0\x9F\x98\x80") +
                                                  QStringLiteral("」 ")))
            << answers.questions[0].toStdString();
        if (ok) {
            EXPECT_EQ(Read(opened), OnDisk(QStringLiteral("：はじめのだん\n\tまえだ???\n")));
            EXPECT_EQ(host.mainText, QStringLiteral("：はじめのだん\n\tまえだ???"));
            EXPECT_FALSE(Form2->isVisible());
        } else {
            EXPECT_EQ(Read(opened), QByteArray("old kame\r\n"));
            EXPECT_TRUE(Form2->isVisible());
            EXPECT_EQ(Text(), text);
            EXPECT_EQ(host.currentFile, opened);
            EXPECT_EQ(host.mainText, QStringLiteral("main text"));
        }
    }
}
