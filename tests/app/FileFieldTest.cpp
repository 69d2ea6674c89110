// The file field, Enter in it and the open dialog.
#include <sys/stat.h>

#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "Fixture.h"
#include "app/Widgets.h"
#include "editor/Unit2.h"

namespace {

const QString kTranslate = QStringLiteral("ほんやく");
const QString kWrite = QStringLiteral("書き込み");

}  // namespace

TEST_F(AppTest, TypingANameFollowsEveryLetter) {
    Make();
    form->show();
    form->Edit1->clear();
    const char* expected[] = {"k.z10", "ka.z10", "kam.z10", "kame.z10"};
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(form->Edit1, "kame"[i]);
        EXPECT_EQ(form->Edit2->text(), ProgramDir + expected[i]);
        EXPECT_EQ(CurrentFile, ProgramDir + expected[i]);
        EXPECT_EQ(form->BtnWrite->text(), kTranslate);
    }
    EXPECT_EQ(CurrentName, "kame");
    EXPECT_EQ(form->OpenDialog1.FileName, ProgramDir + "kame.z10");
}

struct TypedCase {
    const char* typed;
    const char* file;  // CurrentFile, relative to the previous current file's folder
    const char* name;  // CurrentName afterwards
    bool captionSet;   // the caption is put back to "ほんやく"
};

class TypedNames : public AppTest, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(TypedNames, DeriveTheCurrentFile) {
    const TypedCase& c = GetParam();
    Make();
    CurrentFile = "/d/prog/old.OBJ";
    CurrentName = "old";
    form->BtnWrite->setText(kWrite);
    form->Edit1->setText(c.typed);
    EXPECT_EQ(CurrentFile, QString("/d/prog/") + c.file);
    EXPECT_EQ(form->Edit2->text(), CurrentFile);
    EXPECT_EQ(form->OpenDialog1.FileName, CurrentFile);
    EXPECT_EQ(CurrentName, c.name);
    EXPECT_EQ(form->BtnWrite->text(), c.captionSet ? kTranslate : kWrite);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TypedNames,
    ::testing::Values(TypedCase{"kame", "kame.z10", "kame", true},
                      TypedCase{"kame.z10", "kame.z10", "kame", true},
                      TypedCase{"kame.MAK", "kame.mak", "kame", true},
                      TypedCase{"kame.mak", "kame.mak", "kame", true},
                      TypedCase{"kame.src", "kame.z10", "kame", true},
                      TypedCase{"kame.lst", "kame.z10", "kame", true},
                      TypedCase{"a.b.c", "a.b.z10", "a.b", true},
                      TypedCase{"sub/kame", "kame.z10", "kame", true},
                      TypedCase{"*.src", "*.z10", "*", true},
                      // Object names keep what they were typed as; the caption stays.
                      TypedCase{"kame.obj", "kame.obj", "old", false},
                      TypedCase{"KAME.Obj", "KAME.Obj", "old", false},
                      TypedCase{"sub/kame.OBJ", "sub/kame.OBJ", "old", false}));

TEST_F(AppTest, SettingTheSameTextDoesNotDeriveAgain) {
    Make();
    form->Edit1->setText("kame");
    CurrentFile = "/elsewhere/kame.mak";
    form->Edit1->setText("kame");
    EXPECT_EQ(CurrentFile, "/elsewhere/kame.mak");
}

TEST_F(AppTest, EnterRightAfterStartUpDoesNothing) {
    Make();
    form->show();
    QTest::keyClick(form->Edit1, Qt::Key_Return);
    EXPECT_TRUE(form->Memo1->toPlainText().isEmpty());
    EXPECT_EQ(form->BtnWrite->text(), kTranslate);
    EXPECT_TRUE(form->PLevel->isHidden());
    EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(AppTest, EnterOnATypedObjectNameLoadsItInAnyLetterCase) {
    WriteFile(Path("KAME.OBJ"), Records(0, 16, 0x1234));
    Make();
    form->show();
    form->Edit1->clear();
    QTest::keyClicks(form->Edit1, "kame.obj");
    EXPECT_EQ(form->BtnWrite->text(), kTranslate);
    QTest::keyClick(form->Edit1, Qt::Key_Return);
    EXPECT_EQ(form->BtnWrite->text(), kWrite);
    EXPECT_EQ(form->Edit1->text(), "kame.obj");
    EXPECT_TRUE(form->Memo1->toPlainText().startsWith(":10000000"));
    EXPECT_TRUE(form->PLevel->isVisible());
    EXPECT_EQ(Image.ImageWords[15], 0x1234);
}

TEST_F(AppTest, EnterOnASourceListsItAndShowsItsName) {
    WriteFile(Path("kame.z10"), "\x81\x46\x82\xcd\x82\xb6\x82\xdf\r\n");  // "：はじめ"
    WriteFile(Path("kame.mak"), "mak\r\n");
    Make();
    form->show();
    form->Edit1->setText("kame.src");
    QTest::keyClick(form->Edit1, Qt::Key_Return);
    EXPECT_EQ(form->Memo1->toPlainText(), "：はじめ");
    EXPECT_EQ(form->Edit1->text(), "kame");
    EXPECT_EQ(form->BtnWrite->text(), kTranslate);

    form->Edit1->setText("kame.mak");
    QTest::keyClick(form->Edit1, Qt::Key_Return);
    EXPECT_EQ(form->Memo1->toPlainText(), "mak");
    EXPECT_EQ(form->Edit1->text(), "kame.mak");  // a ".mak" name stays as typed
}

TEST_F(AppTest, TextThatDoesNotDecodeKeepsTheRestOfTheFile) {
    WriteFile(Path("bad.z10"), "\x82\xa0\r\n\x81\r\n\xff\xfe\r\n\x82\xa2\r\n");
    Make();
    form->show();
    form->Edit1->setText("bad");
    QTest::keyClick(form->Edit1, Qt::Key_Return);
    const QStringList lines = form->Memo1->toPlainText().split('\n');
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], "あ");
    EXPECT_TRUE(lines[1].contains(QChar(0xFFFD)));
    EXPECT_EQ(lines[3], "い");
}

TEST_F(AppTest, DialogOffersTheDesignsFilterAndCancelChangesNothing) {
    Make();
    form->OpenDialogClick();
    EXPECT_EQ(dialogs.openInitial, "*.z10");
    EXPECT_TRUE(dialogs.openFilter.startsWith("まきもの (*.mak "));
    EXPECT_TRUE(dialogs.openFilter.contains("*.z10"));
    EXPECT_TRUE(dialogs.openFilter.contains(";;きかいのことば (*.obj *.OBJ);;"));
    EXPECT_TRUE(dialogs.openFilter.endsWith(";;アセンブリげんご (*.src *.SRC)"));
    EXPECT_EQ(CurrentFile, ProgramDir);
    EXPECT_EQ(form->Edit1->text(), "*.z10");
}

TEST_F(AppTest, DialogObjectThenTypedObjectLoadsFromTheChosenFolder) {
    QDir(dir.path()).mkdir("A");
    WriteFile(Path("A/one.obj"), Records(0, 8, 0x0101));
    WriteFile(Path("A/two.obj"), Records(0, 8, 0x0202));
    WriteFile(Path("two.obj"), Records(0, 8, 0x0999));  // same name in the program's folder
    Make();
    form->show();
    Form2 = new TForm2();
    Form2->show();
    dialogs.openAnswers.push_back(Path("A/one.obj"));
    QTest::mouseClick(form->OpenDialog, Qt::LeftButton);
    EXPECT_FALSE(Form2->isVisible());  // the editor is hidden first
    EXPECT_EQ(QDir::currentPath(), Path("A"));
    EXPECT_EQ(form->Edit1->text(), "one.obj");
    EXPECT_EQ(form->BtnWrite->text(), kWrite);
    EXPECT_EQ(CurrentFile, Path("A/one.obj"));
    EXPECT_TRUE(form->Memo1->toPlainText().startsWith(":10000000"));
    EXPECT_TRUE(form->PLevel->isVisible());
    EXPECT_EQ(Image.ImageWords[1], 0x0101);

    form->Edit1->setText("two.obj");
    QTest::keyClick(form->Edit1, Qt::Key_Return);
    EXPECT_EQ(Image.ImageWords[1], 0x0202);
    delete Form2;
    Form2 = nullptr;
}

TEST_F(AppTest, DialogSourceShowsTheBareNameAndMakesItTheZ10File) {
    WriteFile(Path("kame.mak"), "line 1\r\nline 2\r\n");
    Make();
    dialogs.openAnswers.push_back(Path("kame.mak"));
    form->OpenDialogClick();
    EXPECT_EQ(form->Memo1->toPlainText(), "line 1\nline 2");
    EXPECT_EQ(form->Edit1->text(), "kame");
    EXPECT_EQ(CurrentFile, Path("kame.z10"));
    EXPECT_EQ(form->BtnWrite->text(), kTranslate);
}

// A FIFO would hold the window for ever, a link to /dev/zero read until memory ran out. Neither is
// a usable file, so the dialog's choice is dropped at once, as a folder's is; a file far larger
// than any object file is refused with the reason in words.
TEST_F(AppTest, DialogOnASpecialOrHugeFileRefusesItAtOnce) {
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path("fifo.obj")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link("/dev/zero", Path("zero.obj")));
    WriteFile(Path("huge.obj"), "");
    ASSERT_TRUE(QFile(Path("huge.obj")).resize(2 << 20));
    Make();
    for (const char* name : {"fifo.obj", "zero.obj"}) {
        dialogs.openAnswers.push_back(Path(name));
        form->OpenDialogClick();
        EXPECT_EQ(dialogs.errors.size(), 0u) << name;
        EXPECT_EQ(form->Memo1->toPlainText(), "") << name;
    }
    dialogs.openAnswers.push_back(Path("huge.obj"));
    form->OpenDialogClick();
    ASSERT_EQ(dialogs.errors.size(), 1u);
    EXPECT_TRUE(dialogs.errors[0].contains("huge.obj")) << dialogs.errors[0].toStdString();
    EXPECT_TRUE(dialogs.errors[0].contains("ファイルが おおきすぎます。")) << dialogs.errors[0].toStdString();
}

TEST_F(AppTest, DialogOnAFileThatCannotBeReadShowsTheErrorNamingIt) {
    Make();
    // A regular file that exists but gives a read error.
    dialogs.openAnswers.push_back("/proc/self/mem");
    form->OpenDialogClick();
    ASSERT_EQ(dialogs.errors.size(), 1u);
    EXPECT_TRUE(dialogs.errors[0].contains("/proc/self/mem"));
    EXPECT_EQ(form->Edit1->text(), "*.z10");
}
