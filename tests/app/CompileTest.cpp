// Compile, driven through the main window's button with small translators of the test's own:
// one that succeeds, one that lists errors, a slow one, one that leaves nothing behind.
#include <functional>

#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>
#include <QTextEdit>
#include <QToolButton>

#include "Fixture.h"
#include "app/Widgets.h"
#include "editor/SaveDialog.h"
#include "editor/Unit2.h"
#include "image/Gauge.h"
#include "platform/ShiftJis.h"
#include "platform/gui/StaleInput.h"

namespace {

const QColor kYellow(Qt::yellow);
const QColor kSilver(0xC0, 0xC0, 0xC0);

// The object file the translators hand back: 16 words of system code, the marker, 8 words.
std::string CannedObject() {
    return Records(0, 16, 0x2800) + "#\r\n" + Records(16, 8, 0x3401) + ":00000001FF\r\n";
}

std::string Cp932(const char* utf8) { return zorvik::Utf8ToCp932(utf8); }

// A translator: records what it was given, then does `action`.
std::string Translator(const std::string& action) {
    return "BEGIN {\n"
           "  printf \"%s|%s|%s|%s|%s\\n\", ARGV[1], ARGV[2], ARGV[3], ARGC, ENVIRON[\"LC_ALL\"]"
           " > \"args.txt\"\n"
           "  \"pwd\" | getline cwd; print cwd > \"cwd.txt\"\n" +
           action + "\n}\n";
}
const std::string kSucceed =
    "while ((getline l < \"canned.obj\") > 0) printf \"%s\\n\", l > \"work.obj\"; exit 0";
const std::string kFail =
    "while ((getline l < \"canned.log\") > 0) printf \"%s\\n\", l > \"error.log\"; exit 2";

class CompileTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        ASSERT_TRUE(QDir(dir.path()).mkdir("F"));
        WriteFile(Path("canned.obj"), CannedObject());
        WriteFile(Path("canned.log"), Cp932("   2:わからないことばです\r\n"));
        WriteFile(Path("zor200.bsy"), "");
        Make();
        Form2 = new TForm2();
        form->move(100, 120);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    void TearDown() override {
        delete Form2;
        Form2 = nullptr;
        AppTest::TearDown();
    }
    void UseTranslator(const std::string& action) { WriteFile(Path("ZOR10V3.AWK"), Translator(action)); }
    // The source chosen through the open dialog, as a child does.
    void Open(const QString& path) {
        dialogs.openAnswers.push_back(path);
        form->OpenDialogClick();
    }
    std::string Read(const QString& path) const {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return "<missing>";
        return f.readAll().toStdString();
    }
    bool Ran() const { return QFile::exists(Path("args.txt")); }
};

const std::string kSource = Cp932("：はじめのだん\r\n\tぜんしん       ３、３\r\n");

TEST_F(CompileTest, SuccessSavesTheObjectBesideTheSourceAndDrawsTheGauge) {
    UseTranslator(kSucceed);
    // Lines that end in LF only or not at all reach the translator with CR LF like the rest.
    WriteFile(Path("F/kame.z10"), kSource + Cp932("\tとまれ\n\tそのまま"));
    Open(Path("F/kame.z10"));
    form->RadioGroup2->SetItemIndex(1);
    form->RadioGroup2Click();
    form->BtnWriteClick();

    EXPECT_EQ(Read(Path("args.txt")), "work.mak|zor200.bsy|H|4|C\n");
    EXPECT_EQ(Read(Path("cwd.txt")), QDir(dir.path()).canonicalPath().toStdString() + "\n");
    EXPECT_EQ(Read(Path("work.mak")), kSource + Cp932("\tとまれ\r\n\tそのまま\r\n"));
    EXPECT_EQ(Read(Path("F/kame.OBJ")), CannedObject());
    EXPECT_EQ(form->Edit1->text(), "kame.OBJ");
    EXPECT_EQ(CurrentFile, Path("F/kame.OBJ"));
    EXPECT_EQ(form->BtnWrite->text(), "書き込み");
    EXPECT_TRUE(form->Memo2->text().isEmpty());
    EXPECT_TRUE(dialogs.errors.empty());
    // The loader listed and loaded the object file.
    EXPECT_TRUE(form->Memo1->toPlainText().startsWith(":10000000"));
    EXPECT_EQ(Image.SystemEnd, 16);
    EXPECT_EQ(Image.ImageWords[16], 0x3401);
    EXPECT_EQ(Image.LastLoadedIndex, 23);
    EXPECT_TRUE(form->PLevel->isVisible());
    EXPECT_GT(form->Gauge().Sys.Width, 0);
    EXPECT_GT(form->Gauge().Mak.Width, 0);
    EXPECT_EQ(form->Memo1->palette().color(QPalette::Base), kSilver);
    EXPECT_FALSE(Form2->isVisible());
}

TEST_F(CompileTest, ErrorsFillTheListingAndOpenTheEditorOnTheSource) {
    UseTranslator(kFail);
    WriteFile(Path("F/kame.z10"), kSource);
    Open(Path("F/kame.z10"));
    Image.ImageWords[5] = 0x0123;  // something an earlier load left
    form->BtnWriteClick();

    EXPECT_EQ(form->Memo2->text(), "エラーがあります");
    EXPECT_EQ(form->Memo1->toPlainText(), "   2:わからないことばです");
    EXPECT_EQ(form->BtnWrite->text(), "書き込み");  // whatever the outcome
    EXPECT_EQ(CurrentFile, Path("F/kame.z10"));
    EXPECT_EQ(form->Edit1->text(), "kame");
    ASSERT_TRUE(Form2->isVisible());
    // Beside the listing and the status line, as far as the screen allows, the windows' tops level.
    EXPECT_EQ(Form2->y(), form->y());
    EXPECT_GT(Form2->x(), form->x());
    EXPECT_EQ(Form2->Memo1->toPlainText(), "：はじめのだん\n\tぜんしん       ３、３\n");
    EXPECT_EQ(Form2->Edit1->text(), "kame");
    EXPECT_EQ(Form2->lfilename->text(), Path("F/kame.z10"));
    EXPECT_EQ(Form2->SaveDialog1->FileName, Path("F/kame.z10"));
    // The image stays preset, no gauge.
    EXPECT_EQ(Image.ImageWords[5], 0x3FFF);
    EXPECT_EQ(form->Gauge().Sys.Width, 0);
    EXPECT_EQ(form->Gauge().Mak.Width, 0);
    EXPECT_TRUE(dialogs.errors.empty());

    // A listing line with a line number selects that line in the editor.
    QTextCursor c = form->Memo1->textCursor();
    c.setPosition(2);
    form->Memo1->setTextCursor(c);
    form->Memo1MouseDown();
    EXPECT_EQ(Form2->Memo1->textCursor().selectedText(), "\tぜんしん       ３、３");
}

TEST_F(CompileTest, AnotherFileTakenAfterErrorsLeavesNothingOfThemBehind) {
    WriteFile(Path("F/kame.z10"), kSource);
    WriteFile(Path("F/neko.z10"), kSource);
    for (const bool byDialog : {true, false}) {
        SCOPED_TRACE(byDialog ? "chosen in the dialog" : "typed and confirmed with Enter");
        UseTranslator(kFail);
        Open(Path("F/kame.z10"));
        form->BtnWriteClick();
        ASSERT_EQ(form->Memo2->text(), "エラーがあります");
        if (byDialog) {
            Open(Path("F/neko.z10"));
        } else {
            form->Edit1->setText("neko");
            form->Edit1KeyDown(13);
        }
        EXPECT_TRUE(form->Memo2->text().isEmpty());
        EXPECT_EQ(form->Memo1->toPlainText(), "：はじめのだん\n\tぜんしん       ３、３");
        EXPECT_FALSE(Form2->isVisible()) << "the editor on the old file is put away";
        UseTranslator(kSucceed);
        form->BtnWriteClick();
        EXPECT_EQ(Read(Path("F/neko.OBJ")), CannedObject()) << "\"ほんやく\" translates the new file";
        QFile::remove(Path("F/neko.OBJ"));
    }
}

TEST_F(CompileTest, WaitingStateIsPaintedWhileTheTranslatorRuns) {
    UseTranslator("system(\"sleep 2\"); " + kSucceed);
    WriteFile(Path("F/kame.z10"), kSource);
    Open(Path("F/kame.z10"));

    // What Memo1 showed each time it was painted during Compile.
    struct Painted {
        QColor background;
        QString status;
    };
    std::vector<Painted> painted;
    struct Filter : QObject {
        std::function<void()> onPaint;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) onPaint();
            return false;
        }
    } filter;
    filter.onPaint = [&] {
        painted.push_back({form->Memo1->palette().color(QPalette::Base), form->Memo2->text()});
    };
    form->Memo1->viewport()->installEventFilter(&filter);
    QElapsedTimer clock;
    clock.start();
    form->BtnWriteClick();
    const qint64 took = clock.elapsed();
    form->Memo1->viewport()->removeEventFilter(&filter);

    EXPECT_GE(took, 2000);
    bool sawWaiting = false;
    for (const Painted& p : painted)
        sawWaiting |= p.background == kYellow && p.status == "しばらくお待ちください";
    EXPECT_TRUE(sawWaiting);
    ASSERT_FALSE(painted.empty());
    EXPECT_EQ(painted.back().background, kSilver);  // painted again after the wait
    EXPECT_EQ(Read(Path("F/kame.OBJ")), CannedObject());
}

// A translator that never ends is ended at the limit with what it started; the child is told and
// the window goes on working: the next press translates again.
TEST_F(CompileTest, TranslatorThatNeverEndsIsEndedAndTheWindowGoesOn) {
    UseTranslator("system(\"sleep 600\")");
    WriteFile(Path("F/kame.z10"), kSource);
    Open(Path("F/kame.z10"));
    EXPECT_EQ(form->TranslatorLimitMs, 20'000u);
    form->TranslatorLimitMs = 300;  // the product's limit would make this test take 20 s
    form->BtnWriteClick();
    EXPECT_EQ(form->Memo2->text(), "ほんやくに じかんが かかりすぎるので とめました");
    EXPECT_EQ(form->Memo1->palette().color(QPalette::Base), kSilver);
    EXPECT_EQ(Read(Path("F/kame.OBJ")), "<missing>");
    EXPECT_TRUE(dialogs.errors.empty());
    EXPECT_FALSE(form->BtnRobot->isEnabled());

    UseTranslator(kSucceed);
    form->BtnWriteClick();
    EXPECT_EQ(Read(Path("F/kame.OBJ")), CannedObject());
    EXPECT_EQ(Image.ImageWords[16], 0x3401);
    EXPECT_TRUE(form->Memo2->text().isEmpty());
}

TEST_F(CompileTest, MissingOutputsShowTheFileOpenError) {
    struct Case {
        const char* name;
        std::string action;
        QString missing;
        QString field;
    };
    // With no object file to load, the field goes back to the source: naming the object file
    // would let the next press write the image reset for this translation as if it were that file.
    for (const Case& c : {Case{"no object", "exit 0", "work.obj", "kame"},
                          Case{"no listing", "exit 1", "error.log", "kame"}}) {
        SCOPED_TRACE(c.name);
        dialogs.errors.clear();
        UseTranslator(c.action);
        WriteFile(Path("F/kame.z10"), kSource);
        QFile::remove(Path("work.obj"));
        QFile::remove(Path("error.log"));
        Open(Path("F/kame.z10"));
        form->BtnWriteClick();
        ASSERT_EQ(dialogs.errors.size(), 1u);
        EXPECT_TRUE(dialogs.errors[0].contains(Path(c.missing))) << dialogs.errors[0].toStdString();
        EXPECT_EQ(form->Edit1->text(), c.field);
        EXPECT_FALSE(QFile::exists(Path("F/kame.OBJ")));
    }
}

TEST_F(CompileTest, LibraryNameInAnyCaseOnlyClears) {
    UseTranslator(kSucceed);
    WriteFile(Path("zorlib.mak"), kSource);
    form->Edit1->setText("zorlib.mak");
    form->Edit1KeyDown(13);
    ASSERT_EQ(CurrentFile, Path("zorlib.mak"));
    Image.ImageWords[5] = 0x0123;
    form->Memo2->setText("x");
    form->BtnWriteClick();
    EXPECT_FALSE(Ran());
    EXPECT_TRUE(form->Memo1->toPlainText().isEmpty());
    EXPECT_TRUE(form->Memo2->text().isEmpty());
    EXPECT_EQ(Image.ImageWords[5], 0x3FFF);
    EXPECT_EQ(form->BtnWrite->text(), "書き込み");
}

TEST_F(CompileTest, ListingNameOpensTheEditorOverTheWindowThenTranslates) {
    UseTranslator(kSucceed);
    WriteFile(Path("F/kame.z10"), kSource);
    Open(Path("F/kame.z10"));
    form->Edit1->setText("kame.lst");
    ASSERT_EQ(CurrentFile, Path("F/kame.z10"));
    form->BtnWriteClick();
    ASSERT_TRUE(Form2->isVisible());
    EXPECT_EQ(Form2->pos(), form->pos());
    EXPECT_EQ(Form2->Edit1->text(), "kame.lst");
    EXPECT_EQ(Form2->Memo1->toPlainText(), "：はじめのだん\n\tぜんしん       ３、３\n");
    EXPECT_TRUE(Ran());
    EXPECT_EQ(CurrentFile, Path("F/kame.OBJ"));
}

TEST_F(CompileTest, MakSourceIsTranslatedFromItself) {
    UseTranslator(kSucceed);
    const std::string mak = Cp932("：はじめのだん\r\n\tとまれ\r\n");
    WriteFile(Path("prog.mak"), mak);
    WriteFile(Path("prog.z10"), kSource);  // same name, other program
    form->Edit1->setText("prog.mak");
    form->Edit1KeyDown(13);
    ASSERT_EQ(CurrentFile, Path("prog.mak"));
    form->BtnWriteClick();
    EXPECT_EQ(Read(Path("work.mak")), mak);
    EXPECT_EQ(Read(Path("prog.OBJ")), CannedObject());

    // Without a ".z10" of that name it still translates.
    QFile::remove(Path("prog.z10"));
    QFile::remove(Path("args.txt"));
    form->Edit1->setText("prog.mak");
    form->Edit1KeyDown(13);
    form->BtnWriteClick();
    EXPECT_TRUE(Ran());
    EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(CompileTest, TranslatorThatCannotStartIsNotWaitedFor) {
    UseTranslator(kSucceed);
    // An interpreter beside the program that can no longer run.
    WriteFile(Path("gawk"), "#!/nonexistent/interpreter\n");
    QFile::setPermissions(Path("gawk"), QFile::permissions(Path("gawk")) | QFile::ExeOwner);
    WriteFile(Path("F/kame.z10"), kSource);
    Open(Path("F/kame.z10"));
    form->BtnWriteClick();
    EXPECT_EQ(form->Memo2->text(), "ほんやくを はじめられません");
    EXPECT_FALSE(Ran());
    EXPECT_EQ(form->Memo1->palette().color(QPalette::Base), kSilver);
    EXPECT_EQ(form->Memo1->toPlainText(), "：はじめのだん\n\tぜんしん       ３、３");
    EXPECT_FALSE(Form2->isVisible());
    EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(CompileTest, ButtonDoesNothingWithoutAUsableFile) {
    UseTranslator(kSucceed);
    WriteFile(Path("F/kame.z10"), kSource);
    for (const QString& file : {ProgramDir, Path("F/*.z10"), Path("F/none.z10")}) {
        CurrentFile = file;
        form->Memo2->setText("x");
        form->BtnWriteClick();
        EXPECT_FALSE(Ran());
        EXPECT_EQ(form->Memo2->text(), "x");
        EXPECT_EQ(form->BtnWrite->text(), "ほんやく");
    }
}

TEST_F(CompileTest, ExtensionsInAnyLetterCaseTranslate) {
    UseTranslator(kSucceed);
    WriteFile(Path("F/KAME.Z10"), kSource);
    Open(Path("F/KAME.Z10"));
    form->BtnWriteClick();
    EXPECT_TRUE(Ran());
    EXPECT_EQ(Read(Path("F/KAME.OBJ")), CannedObject());
    QFile::remove(Path("args.txt"));

    WriteFile(Path("F/x.MaK"), kSource);
    form->Edit1->setText("x.MaK");
    form->Edit1KeyDown(13);
    form->BtnWriteClick();
    EXPECT_TRUE(Ran());
    EXPECT_EQ(Read(Path("F/x.OBJ")), CannedObject());
}

}  // namespace

namespace {

// The user's XDG folders for one test.
class XdgFolders {
public:
    XdgFolders(const QString& state, const QString& cache) {
        for (const char* name : {"XDG_STATE_HOME", "XDG_CACHE_HOME"}) saved_.push_back(qgetenv(name));
        qputenv("XDG_STATE_HOME", state.toLocal8Bit());
        qputenv("XDG_CACHE_HOME", cache.toLocal8Bit());
    }
    ~XdgFolders() {
        const char* names[] = {"XDG_STATE_HOME", "XDG_CACHE_HOME"};
        for (int i = 0; i < 2; ++i) {
            if (saved_[i].isNull()) qunsetenv(names[i]);
            else qputenv(names[i], saved_[i]);
        }
    }

private:
    std::vector<QByteArray> saved_;
};

TEST_F(CompileTest, SharedInstallationTranslatesInTheUsersOwnFolder) {
    UseTranslator(kSucceed);
    WriteFile(Path("zorvik-shared-install"), "");
    XdgFolders xdg(Path("state"), Path("cache"));
    WriteFile(Path("F/kame.z10"), kSource);
    Open(Path("F/kame.z10"));
    form->BtnWriteClick();

    // The same command line, run in the user's folder, which the scratch files never leave.
    const QString own = Path("state/zorvik/");
    EXPECT_EQ(Read(own + "args.txt"), "work.mak|zor200.bsy|L|4|C\n");
    EXPECT_EQ(Read(own + "cwd.txt"), own.chopped(1).toStdString() + "\n");
    EXPECT_EQ(Read(own + "work.mak"), kSource);
    EXPECT_EQ(Read(own + "work.obj"), CannedObject());
    for (const char* name : {"work.mak", "work.obj", "args.txt"}) EXPECT_FALSE(QFile::exists(Path(name))) << name;
    EXPECT_EQ(Read(Path("F/kame.OBJ")), CannedObject());
    EXPECT_EQ(CurrentFile, Path("F/kame.OBJ"));
    EXPECT_EQ(Image.LastLoadedIndex, 23);

    // The error listing is read from there too.
    UseTranslator(kFail);
    Open(Path("F/kame.z10"));
    form->BtnWriteClick();
    EXPECT_EQ(form->Memo1->toPlainText(), "   2:わからないことばです");
    EXPECT_TRUE(QFile::exists(own + "error.log"));
    EXPECT_FALSE(QFile::exists(Path("error.log")));
}

TEST_F(CompileTest, NoWritableFolderIsSaidInTheStatusLine) {
    UseTranslator(kSucceed);
    WriteFile(Path("zorvik-shared-install"), "");
    WriteFile(Path("blocked"), "");  // a plain file: no folder can be made under it
    XdgFolders xdg(Path("blocked"), Path("blocked"));
    WriteFile(Path("F/kame.z10"), kSource);
    Open(Path("F/kame.z10"));
    form->BtnWriteClick();
    EXPECT_FALSE(Ran());
    EXPECT_TRUE(form->Memo2->text().contains(Path("blocked/zorvik"))) << form->Memo2->text().toStdString();
    EXPECT_TRUE(dialogs.errors.empty());
    EXPECT_FALSE(QFile::exists(Path("work.mak")));
}

}  // namespace

namespace {

// An older object file of the source's name in other letter case is replaced, never left to be
// loaded in place of the new one; a name that was there exactly is the one written.
TEST_F(CompileTest, TheNewObjectFileReplacesTheOldOneInAnyLetterCase) {
    UseTranslator(kSucceed);
    const std::string old = Records(0, 4, 0x0001);
    const struct {
        std::vector<const char*> before;
        const char* written;
    } cases[] = {
        {{"kame.obj"}, "kame.obj"},
        {{"kame.obj", "kame.OBJ", "Kame.Obj"}, "kame.OBJ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        QDir(Path("F")).removeRecursively();
        ASSERT_TRUE(QDir(dir.path()).mkdir("F"));
        WriteFile(Path("F/kame.z10"), kSource);
        for (const char* name : c.before) WriteFile(Path("F/") + name, old);
        Open(Path("F/kame.z10"));
        form->BtnWriteClick();
        EXPECT_EQ(QDir(Path("F")).entryList(QDir::Files, QDir::Name),
                  (QStringList{QString::fromLatin1(c.written), "kame.z10"}));
        EXPECT_EQ(Read(Path("F/") + c.written), CannedObject());
        // The name as a child types it loads the new program.
        form->Edit1->setText("kame.obj");
        QTest::keyClick(form->Edit1, Qt::Key_Return);
        EXPECT_EQ(Image.ImageWords[16], 0x3401);
    }
}

// Input the window system stamped while the translation blocked the window reaches the program
// only when it returns, by then over a button that has become "書き込み". It is dropped; what
// comes after the block is handled. The events carry their own stamps, as the window system's do.
TEST_F(CompileTest, ClicksAndKeysThatArriveWhileTheTranslationBlocksAreDropped) {
    UseTranslator("system(\"sleep 1\"); " + kSucceed);
    WriteFile(Path("F/kame.z10"), kSource);
    Open(Path("F/kame.z10"));
    zorvik::InstallStaleInputFilter(*qApp);
    const auto send = [](QWidget* target, QEvent* event, ulong stamp) {
        static_cast<QInputEvent*>(event)->setTimestamp(stamp);
        QSpontaneKeyEvent::setSpontaneous(event);
        qApp->notify(target, event);
    };
    const auto click = [&](ulong stamp) {
        const QPointF at = QRectF(form->BtnWrite->rect()).center();
        const QPointF global = form->BtnWrite->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, {});
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, {});
        send(form->BtnWrite, &press, stamp);
        send(form->BtnWrite, &release, stamp + 40);
    };

    const ulong start = 500000;
    QElapsedTimer blocked;
    blocked.start();
    click(start);  // translates, for a second
    const ulong ended = start + 40 + static_cast<ulong>(blocked.elapsed());
    ASSERT_EQ(form->BtnWrite->text(), "書き込み");
    ASSERT_EQ(form->Memo2->text(), "");

    // The second click of a double click, and a key, both pressed during the translation.
    click(start + 250);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    send(form->Edit1, &key, start + 600);
    EXPECT_EQ(form->Memo2->text(), "") << "no write was tried";
    EXPECT_EQ(form->Edit1->text(), "kame.OBJ");

    // A click after the translation is the child's own: the write is tried (no writer here).
    click(ended + 300);
    EXPECT_EQ(form->Memo2->text(), "接続を確認ください");
    zorvik::RemoveStaleInputFilter();
}

}  // namespace

namespace {

// An installed copy's own folder cannot take a child's programs: the dialogs and the first save
// start in the user's home, while a copy in a folder of the user's own starts beside itself.
TEST_F(CompileTest, ASharedInstallationStartsInTheUsersHome) {
    EXPECT_EQ(QDir::currentPath(), dir.path());
    EXPECT_EQ(CurrentFile, Path(""));

    WriteFile(Path("zorvik-shared-install"), "");
    ASSERT_TRUE(QDir(dir.path()).mkdir("home"));
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", Path("home").toLocal8Bit());
    form.reset();
    Make();
    EXPECT_EQ(QDir::currentPath(), Path("home"));
    EXPECT_EQ(CurrentFile, Path("home/"));
    qputenv("HOME", savedHome);
}

}  // namespace
