// The editor and the main window together: "へんしゅう" opens the editor on the current program,
// and saving hands the program back. Real windows, real files in a temporary program folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include <functional>
#include <memory>
#include <vector>

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/Unit1.h"
#include "ProgramFiles.h"
#include "app/Widgets.h"
#include "editor/SaveDialog.h"
#include "editor/Unit2.h"
#include "editor/Unit3.h"
#include "platform/PortIo.h"
#include "platform/ShiftJis.h"
#include "platform/gui/Dialogs.h"

namespace {

class Answers : public zorvik::Dialogs {
public:
    void Warning(QWidget*, const QString&, const QString& text) override { errors.push_back(text); }
    void Error(QWidget*, const QString& text) override { errors.push_back(text); }
    bool ConfirmOkCancel(QWidget*, const QString&) override {
        ++questions;
        return confirm;
    }
    QString OpenFile(QWidget*, const QString&, const QString&) override {
        ++openDialogs;
        return openAnswer;
    }
    QString SaveFile(QWidget*, const QString&, const QString&) override { return saveAnswer; }
    bool confirm = true;
    int questions = 0;
    int openDialogs = 0;
    QString openAnswer;
    QString saveAnswer;
    std::vector<QString> errors;
};

class HandOver : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        startDir = QDir::currentPath();
        Write(Path("zor10"), "");
        Write(Path("ZOR10V3.AWK"), "# translator\n");
        EndProcess = [](int) {};
        zorvik::SetDialogs(&answers);
        std::string error;
        io = zorvik::MakePortIo("sim,clock=virtual,port=none", error);
        ASSERT_TRUE(io) << error;
        main = std::make_unique<TZor10Form1>(*io, Path("zor10"));
        Zor10Form1 = main.get();
        Form2 = new TForm2;
        Form3 = new TForm3;
        main->move(50, 60);
        main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    }
    void TearDown() override {
        delete Form3;
        delete Form2;
        Form3 = nullptr;
        Form2 = nullptr;
        main.reset();
        Zor10Form1 = nullptr;
        Link.reset();
        io.reset();
        zorvik::SetDialogs(nullptr);
        QDir::setCurrent(startDir);
    }

    QString Path(const char* name) const { return folder + u'/' + QString::fromUtf8(name); }
    // A fresh program folder and windows for the next case of a table.
    void NextCase() {
        TearDown();
        folder = dir.path() + QStringLiteral("/case") + QString::number(++cases);
        QDir().mkpath(folder);
        answers = Answers();
        SetUp();
    }
    static void Settle() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    // Types a name into the main window's file field, as a child would.
    void Type(const QString& name) {
        main->Edit1->clear();
        QTest::keyClicks(main->Edit1, name);
    }
    void PressEdit() {
        QTest::mouseClick(main->Button1, Qt::LeftButton);
        Settle();
    }
    static QString EditorText() { return Form2->Memo1->toPlainText(); }

    QTemporaryDir dir;
    QString folder = dir.path();
    int cases = 0;
    QString startDir;
    Answers answers;
    std::unique_ptr<zorvik::PortIo> io;
    std::unique_ptr<TZor10Form1> main;
};

const QString kNew = QStringLiteral("：はじめのだん\n");

}  // namespace

TEST_F(HandOver, EditButtonOpensTheCurrentProgram) {
    const struct {
        const char* name;
        const char* typed;         // into the main window's file field
        const char* onDisk;        // a program file lying in the folder, or nullptr
        bool opens;
        const char* editorName;    // the editor's Edit1
        const char* program;       // the path the editor works on
        bool newProgram;
    } cases[] = {
        {"an object file leads to its program", "kame.OBJ", "kame.z10", true, "kame", "kame.z10", false},
        {"an object file without a program: a new one", "kame.OBJ", nullptr, true, "kame", "kame.z10", true},
        {"a name with no file: a new program under it", "neko", nullptr, true, "neko", "neko.z10", true},
        {"a program written in other letter case", "kame", "KAME.Z10", true, "kame", "kame.z10", false},
        {"a .mak source is not edited", "lib.mak", "lib.mak", false, nullptr, nullptr, false},
    };
    const QString program = QStringLiteral("：はじめのだん\n\tとまれ\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NextCase();
        if (c.onDisk) Write(Path(c.onDisk), OnDisk(program));
        Type(QString::fromLatin1(c.typed));
        const QString before = CurrentFile;
        PressEdit();
        if (!c.opens) {
            EXPECT_FALSE(Form2->isVisible());
            EXPECT_EQ(CurrentFile, before);
            continue;
        }
        ASSERT_TRUE(Form2->isVisible());
        EXPECT_EQ(Form2->geometry(), main->geometry()) << "over the main window: no strip of it stays clickable";
        EXPECT_EQ(CurrentFile, Path(c.program));
        EXPECT_EQ(main->Edit1->text(), QString::fromLatin1(c.editorName));
        EXPECT_EQ(main->Edit2->text(), Path(c.program));
        EXPECT_EQ(Form2->Edit1->text(), QString::fromLatin1(c.editorName));
        EXPECT_EQ(Form2->lfilename->text(), Path(c.program));
        EXPECT_EQ(Form2->SaveDialog1->FileName, Path(c.program));
        EXPECT_EQ(EditorText(), c.newProgram ? kNew : program);
        EXPECT_EQ(Form2->Memo1->textCursor().position(), EditorText().size());
        EXPECT_TRUE(Form2->Memo1->isEnabled());
    }
}

TEST_F(HandOver, SavedProgramComesBackToTheMainWindow) {
    Write(Path("kame.z10"), OnDisk(kNew));
    Type(QStringLiteral("kame"));
    PressEdit();
    ASSERT_TRUE(Form2->isVisible());
    // A motion from the picker, with the mouse.
    QTest::mouseMove(Form2->Image1, QPoint(100, 20));
    QTest::mouseClick(Form2->Image1, Qt::LeftButton, Qt::NoModifier, QPoint(100, 20));
    const QString edited = EditorText();
    ASSERT_NE(edited, kNew);
    main->BtnWrite->setText(QStringLiteral("書き込み"));
    main->Memo2->setText(QStringLiteral("エラーがあります"));  // of the program before the edit

    QTest::mouseClick(Form2->save, Qt::LeftButton);
    Settle();

    EXPECT_EQ(answers.questions, 0);
    EXPECT_TRUE(main->Memo2->text().isEmpty());
    EXPECT_FALSE(Form2->isVisible());
    EXPECT_EQ(Read(Path("kame.z10")), OnDisk(edited));
    EXPECT_EQ(main->Edit1->text(), QStringLiteral("kame"));
    EXPECT_EQ(main->BtnWrite->text(), QStringLiteral("ほんやく"));
    EXPECT_EQ(main->Memo1->toPlainText(), edited.chopped(1));
    EXPECT_EQ(CurrentFile, Path("kame.z10"));
    EXPECT_EQ(CurrentName, QStringLiteral("kame"));
    EXPECT_EQ(main->OpenDialog1.FileName, Path("kame.z10"));

    PressEdit();  // and open it again
    EXPECT_EQ(EditorText(), edited);
}

TEST_F(HandOver, RenameToAnotherFolderAndADeclinedOne) {
    Write(Path("kame.z10"), OnDisk(kNew));
    QDir().mkpath(Path("other"));
    Write(Path("other/neko.z10"), "old neko\r\n");
    Type(QStringLiteral("kame"));
    PressEdit();

    // Onto an existing program, declined: nothing points at the declined name afterwards.
    answers.confirm = false;
    answers.saveAnswer = Path("other/neko.z10");
    QTest::mouseClick(Form2->Button1, Qt::LeftButton);
    Settle();
    EXPECT_EQ(answers.questions, 1);
    EXPECT_TRUE(Form2->isVisible());
    EXPECT_EQ(Read(Path("other/neko.z10")), QByteArray("old neko\r\n"));
    EXPECT_EQ(CurrentFile, Path("kame.z10"));
    EXPECT_EQ(CurrentName, QStringLiteral("kame"));
    EXPECT_EQ(main->Edit2->text(), Path("kame.z10"));
    EXPECT_EQ(Form2->Edit1->text(), QStringLiteral("kame"));

    answers.saveAnswer = Path("other/tori.z10");
    QTest::mouseClick(Form2->Button1, Qt::LeftButton);
    Settle();
    EXPECT_FALSE(Form2->isVisible());
    EXPECT_EQ(Read(Path("other/tori.z10")), OnDisk(kNew));
    EXPECT_EQ(main->Edit2->text(), Path("other/tori.z10"));
    EXPECT_EQ(CurrentFile, Path("other/tori.z10"));
    EXPECT_EQ(main->Edit1->text(), QStringLiteral("tori"));
}

TEST_F(HandOver, CancelLeavesFileAndMainWindowAsTheyWere) {
    Write(Path("kame.z10"), OnDisk(kNew));
    Type(QStringLiteral("kame"));
    main->Memo1->setPlainText(QStringLiteral("shown before"));
    PressEdit();
    Form2->Memo1->setPlainText(QStringLiteral("changed\n"));
    main->BtnWrite->setText(QStringLiteral("書き込み"));
    QTest::mouseClick(Form2->Button2, Qt::LeftButton);
    Settle();
    EXPECT_FALSE(Form2->isVisible());
    EXPECT_EQ(Read(Path("kame.z10")), OnDisk(kNew));
    EXPECT_EQ(main->Memo1->toPlainText(), QStringLiteral("shown before"));
    EXPECT_EQ(main->BtnWrite->text(), QStringLiteral("ほんやく"));
    EXPECT_EQ(CurrentFile, Path("kame.z10"));
}

TEST_F(HandOver, ASecondStartBringsTheWindowInUseForward) {
    main->move(5, 5);
    PressEdit();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form2));
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    main->BringForward();
    EXPECT_TRUE(QTest::qWaitForWindowActive(Form2)) << "the editor, not the main window";
    EXPECT_EQ(Form2->geometry(), main->geometry()) << "the editor follows the main window";

    QTest::mouseClick(Form2->SpeedButton4, Qt::LeftButton);  // an action with a placeholder
    Settle();
    ASSERT_TRUE(Form3->isVisible());
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    main->BringForward();
    EXPECT_TRUE(QTest::qWaitForWindowActive(Form3)) << "the pad while it is out";
    EXPECT_EQ(Form2->geometry(), main->geometry());

    QTest::mouseClick(Form2->Button2, Qt::LeftButton);  // put away
    Settle();
    main->activateWindow();
    main->BringForward();
    EXPECT_TRUE(QTest::qWaitForWindowActive(main.get())) << "the main window when nothing else is open";
}

TEST_F(HandOver, UnsavedEditsAreNeverThrownAwayWithoutAQuestion) {
    const QString edited = QStringLiteral("：はじめのだん\n\tとまれ\n");
    const struct {
        const char* name;
        bool edit;     // the child changed the program
        bool confirm;  // the answer to the question, when one is asked
        std::function<void()> act;
        int questions;
        bool editorStays;  // open, with the edited text
    } cases[] = {
        {"cancel without edits", false, true, [] { QTest::mouseClick(Form2->Button2, Qt::LeftButton); }, 0, false},
        {"cancel, edits kept", true, false, [] { QTest::mouseClick(Form2->Button2, Qt::LeftButton); }, 1, true},
        {"cancel, edits let go", true, true, [] { QTest::mouseClick(Form2->Button2, Qt::LeftButton); }, 1, false},
        {"open another file, edits kept", true, false, [this] { main->OpenDialogClick(); }, 1, true},
        {"open another file, edits let go", true, true, [this] { main->OpenDialogClick(); }, 1, false},
        {"edit again: the open editor comes forward", true, true, [this] { PressEdit(); }, 0, true},
        {"edit another program, edits kept", true, false, [this] { Type(QStringLiteral("neko")); PressEdit(); }, 1, true},
        {"translate: the edits are to be saved first", true, true, [this] { main->BtnWriteClick(); }, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NextCase();
        Write(Path("kame.z10"), OnDisk(kNew));
        Type(QStringLiteral("kame"));
        PressEdit();
        ASSERT_TRUE(Form2->isVisible());
        if (c.edit) {
            QTextCursor end(Form2->Memo1->document());
            end.movePosition(QTextCursor::End);
            end.insertText(QStringLiteral("\tとまれ\n"));
        }
        answers.confirm = c.confirm;
        c.act();
        Settle();
        EXPECT_EQ(answers.questions, c.questions);
        EXPECT_EQ(Form2->isVisible(), c.editorStays);
        if (c.editorStays) {
            EXPECT_EQ(EditorText(), edited);
            EXPECT_EQ(Form2->lfilename->text(), Path("kame.z10"));
        }
        if (c.editorStays && c.questions == 1) EXPECT_EQ(answers.openDialogs, 0) << "nothing else happened";
        EXPECT_EQ(Read(Path("kame.z10")), OnDisk(kNew)) << "nothing is written unasked";
    }
    EXPECT_EQ(main->Memo2->text(), QStringLiteral("へんしゅうの「しまう」を おしてから ほんやくしてね"));
}

TEST_F(HandOver, AProgramThatCannotBeReadIsNeverReplacedByABlankOne) {
    Write(Path("kame.z10"), OnDisk(QStringLiteral("：はじめのだん\n\tとまれ\n")));
    const QByteArray before = Read(Path("kame.z10"));
    // Root reads any file: the test reads as nobody, in folders nobody may pass through.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(Path("kame.z10")).constData(), 0), 0);
    const bool root = ::geteuid() == 0;
    if (root) ::setfsuid(65534);
    Type(QStringLiteral("kame"));
    PressEdit();
    if (root) ::setfsuid(0);
    EXPECT_FALSE(Form2->isVisible()) << "no blank program is offered under the name";
    ASSERT_EQ(answers.errors.size(), 1u);
    EXPECT_TRUE(answers.errors[0].contains(QStringLiteral("kame.z10")));
    ::chmod(QFile::encodeName(Path("kame.z10")).constData(), 0644);
    EXPECT_EQ(Read(Path("kame.z10")), before);

    // A new program whose name a file takes meanwhile: the save asks before it writes over it.
    Type(QStringLiteral("neko"));
    PressEdit();
    ASSERT_TRUE(Form2->isVisible());
    Write(Path("neko.z10"), "someone else's\r\n");
    answers.confirm = false;
    QTest::mouseClick(Form2->save, Qt::LeftButton);
    Settle();
    EXPECT_EQ(answers.questions, 1);
    EXPECT_EQ(Read(Path("neko.z10")), QByteArray("someone else's\r\n"));
    EXPECT_TRUE(Form2->isVisible());
}

TEST_F(HandOver, AProgramWrittenAsUtf8IsReadAsSuchAndSavedInShiftJis) {
    const QString program = QStringLiteral("：はじめのだん\n\tぜんしん       ３、３\n");
    for (const bool mark : {false, true}) {
        SCOPED_TRACE(mark ? "with a byte order mark" : "without one");
        NextCase();
        QByteArray utf8 = program.toUtf8().replace("\n", "\r\n");
        if (mark) utf8.prepend("\xEF\xBB\xBF");
        Write(Path("kame.z10"), utf8);
        Type(QStringLiteral("kame"));
        main->Edit1KeyDown(13);
        EXPECT_EQ(main->Memo1->toPlainText(), program.chopped(1)) << "listed as written, not garbled";
        const QString said = QStringLiteral("UTF-8 の ファイルです。「へんしゅう」で ひらいて「しまう」を おしてね");
        EXPECT_EQ(main->Memo2->text(), said);
        main->BtnWriteClick();
        EXPECT_EQ(main->Memo2->text(), said) << "not handed to the translator, which knows none of its words";

        PressEdit();
        ASSERT_TRUE(Form2->isVisible());
        EXPECT_EQ(EditorText(), program);
        ASSERT_EQ(answers.errors.size(), 1u);
        EXPECT_TRUE(answers.errors[0].contains(QStringLiteral("UTF-8")));
        EXPECT_FALSE(Form2->HoldsEdits());
        QTest::mouseClick(Form2->save, Qt::LeftButton);
        Settle();
        EXPECT_EQ(Read(Path("kame.z10")), OnDisk(program)) << "saved in Shift-JIS";
        EXPECT_EQ(answers.questions, 0);
    }
}
