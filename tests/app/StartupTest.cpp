// Start-up: the checks beside the program, the window's state and layout, refused commands.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "Fixture.h"
#include "app/Widgets.h"

namespace {

const QString kTitle = QStringLiteral("ZOR10.EXEからの警告");
const QString kNoGawk = QStringLiteral("GAWK.EXEをZOR10.EXEと同じディレクトリに入れてください。");
const QString kNoScript = QStringLiteral("ZOR10V3.AWKをZOR10.EXEと同じディレクトリに入れてください。");

// PATH changed for one test.
class PathGuard {
public:
    explicit PathGuard(const QByteArray& path) : old_(qgetenv("PATH")) { qputenv("PATH", path); }
    ~PathGuard() { qputenv("PATH", old_); }

private:
    QByteArray old_;
};

}  // namespace

struct CheckCase {
    const char* name;
    bool gawkOnPath;
    const char* besideGawk;  // file name of an interpreter beside the program, or nullptr
    const char* script;      // file name of the script beside the program, or nullptr
    const char* expected;    // "gawk", "script" or "" (start-up goes on)
};

class StartupChecks : public AppTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(StartupChecks, ShowsOnlyTheFirstMissingFileAndEnds) {
    const CheckCase& c = GetParam();
    QFile::remove(Path("ZOR10V3.AWK"));
    if (c.script) WriteFile(Path(c.script), "# translator\n");
    if (c.besideGawk) {
        WriteFile(Path(c.besideGawk), "#!/bin/sh\n");
        QFile::setPermissions(Path(c.besideGawk), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QTemporaryDir emptyBin;
    PathGuard path(c.gawkOnPath ? qgetenv("PATH") : emptyBin.path().toLocal8Bit());
    Make();

    const std::string expected = c.expected;
    if (expected.empty()) {
        EXPECT_TRUE(dialogs.warnings.empty());
        EXPECT_EQ(endStatus, -1);
        EXPECT_FALSE(form->StartupRefused());
        return;
    }
    ASSERT_EQ(dialogs.warnings.size(), 1u);
    EXPECT_EQ(dialogs.warnings[0].title, kTitle);
    EXPECT_EQ(dialogs.warnings[0].text, expected == "gawk" ? kNoGawk : kNoScript);
    EXPECT_EQ(endStatus, 0);
    EXPECT_TRUE(form->StartupRefused());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartupChecks,
    ::testing::Values(CheckCase{"BothThere", true, nullptr, "ZOR10V3.AWK", ""},
                      CheckCase{"ScriptAnyCase", true, nullptr, "zor10v3.awk", ""},
                      CheckCase{"GawkExeBeside", false, "GAWK.EXE", "ZOR10V3.AWK", ""},
                      CheckCase{"GawkAnyCaseBeside", false, "Gawk", "Zor10v3.Awk", ""},
                      CheckCase{"NoScript", true, nullptr, nullptr, "script"},
                      CheckCase{"ScriptOfOtherName", true, nullptr, "ZOR10V2.AWK", "script"},
                      CheckCase{"NoGawk", false, nullptr, "ZOR10V3.AWK", "gawk"},
                      CheckCase{"NeitherOnlyGawkIsShown", false, nullptr, nullptr, "gawk"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppTest, StartsWithTheDesignsState) {
    Make();
    EXPECT_EQ(ProgramDir, dir.path() + "/");
    EXPECT_EQ(CurrentFile, ProgramDir);
    EXPECT_EQ(QDir::currentPath(), dir.path());
    EXPECT_EQ(form->windowTitle(), "Zorvik");
    // The Japanese way, whatever the system's locale: year/month/day with leading zeros.
    EXPECT_EQ(form->Ldate->text(), QFileInfo(exe).lastModified().date().toString("yyyy/MM/dd"));
    EXPECT_EQ(form->Edit1->text(), "*.z10");
    EXPECT_EQ(form->Edit2->text(), "");
    EXPECT_EQ(form->BtnWrite->text(), "ほんやく");
    EXPECT_EQ(form->Button12->text(), "読みだし");
    EXPECT_EQ(form->Button3->text(), "リセット");
    EXPECT_EQ(form->OpenDialog->text(), "ファイルを開く");
    EXPECT_EQ(form->Button1->text(), "へんしゅう");
    EXPECT_EQ(form->btnexit->text(), "おしまい");
    EXPECT_TRUE(form->Memo1->toPlainText().isEmpty());
    EXPECT_TRUE(form->Memo2->text().isEmpty());
    EXPECT_TRUE(form->PLevel->isHidden());
    EXPECT_EQ(form->PLevel->size(), QSize(200, 25));
    for (QLabel* bar : {form->level1, form->Level2, form->Level3}) {
        EXPECT_EQ(bar->x(), 0);
        EXPECT_EQ(bar->width(), 0);
    }
    EXPECT_EQ(SystemCodeFile, "zor200.bsy");
    EXPECT_EQ(GearArgument, " L");
    EXPECT_EQ(form->RadioGroup2->ItemIndex(), 0);
    EXPECT_EQ(Image.SystemEnd, 0);
    EXPECT_EQ(Image.ImageWords[0], 0);
    EXPECT_EQ(Image.ImageWords[1], 0x3FFF);
    EXPECT_EQ(Image.ConfigWords[7], 0x3FFF);
    EXPECT_EQ(Link->PortBase, zorvik::kNoPort);
    EXPECT_EQ(Link->PolarityMask, 0);
    EXPECT_TRUE(form->ChkPort->isActive());
    EXPECT_EQ(form->ChkPort->interval(), 1000);
    EXPECT_TRUE(form->done->isActive());
    EXPECT_EQ(form->done->interval(), 1000);
}

TEST_F(AppTest, ControlsSitAtTheirPlaces) {
    Make();
    EXPECT_EQ(form->size(), QSize(634, 380));
    const struct {
        QWidget* w;
        QRect place;
    } places[] = {
        {form->Edit1, {101, 312, 121, 20}},  {form->Button12, {468, 296, 70, 25}},
        {form->OpenDialog, {6, 312, 90, 20}}, {form->Button3, {540, 296, 70, 25}},
        {form->PLevel, {115, 336, 200, 25}},
        {form->Memo2, {10, 250, 350, 25}},   {form->Button1, {230, 288, 86, 41}},
        {form->Edit2, {8, 288, 215, 20}},    {form->btnexit, {532, 336, 75, 30}},
        {form->Memo1, {10, 8, 350, 241}},    {form->Bevel1, {464, 290, 150, 36}},
        {form->Bevel2, {368, 24, 246, 186}}, {form->BtnWrite, {320, 288, 81, 41}},
        {form->Image1, {371, 27, 240, 180}}, {form->RadioGroup2, {520, 219, 97, 46}},
        {form->lbl4, {480, 64, 101, 12}},    {form->Image10, {520, 136, 25, 49}},
    };
    for (const auto& p : places) EXPECT_EQ(p.w->geometry(), p.place) << p.w->objectName().toStdString();
    EXPECT_EQ(form->Ldate->y(), 8);
    EXPECT_LE(form->Ldate->x(), 567);
    EXPECT_LE(form->Ldate->geometry().right(), 634 - 4);
    EXPECT_FALSE(form->Image1->pixmap().isNull());
    EXPECT_FALSE(form->windowIcon().isNull());
    EXPECT_EQ(form->Memo1->font().family(), "ＭＳ ゴシック");
    EXPECT_EQ(form->Memo1->font().pixelSize(), 11);
    EXPECT_EQ(form->font().family(), "ＭＳ Ｐゴシック");
    EXPECT_EQ(form->font().pixelSize(), 12);
    EXPECT_EQ(QFontInfo(form->font()).family(), "IPAPGothic");
    EXPECT_EQ(QFontInfo(form->Memo1->font()).family(), "IPAGothic");
}

TEST_F(AppTest, TabGoesThroughTheDesignsOrder) {
    Make();
    form->show();
    QWidget* expected[] = {form->Edit1,  form->Button12, form->OpenDialog, form->Button3,
                           form->Memo2,  form->Button1,  form->Edit2,      form->btnexit,
                           form->Memo1,  form->RadioGroup2->Button(0)};
    QWidget* w = form->Edit1;
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(w, expected[i]) << "step " << i << ": " << w->objectName().toStdString();
        do {
            w = w->nextInFocusChain();
        } while (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisibleTo(form.get()));
    }
}

TEST_F(AppTest, RefusesResizeAndMaximiseButMinimisesAndRestores) {
    Make();
    form->show();
    for (unsigned cmd : {0xF000u, 0xF001u, 0xF008u, 0xF030u}) EXPECT_TRUE(form->WMSysCommand(cmd)) << cmd;
    for (unsigned cmd : {0xF009u, 0xF010u, 0xF012u}) EXPECT_FALSE(form->WMSysCommand(cmd)) << cmd;
    form->resize(700, 500);
    EXPECT_EQ(form->size(), QSize(634, 380));
    form->showMaximized();
    EXPECT_TRUE(WaitFor([&] { return !(form->windowState() & Qt::WindowMaximized); }));
    EXPECT_EQ(form->size(), QSize(634, 380));
    EXPECT_FALSE(form->WMSysCommand(0xF020));
    EXPECT_TRUE(form->windowState() & Qt::WindowMinimized);
    EXPECT_FALSE(form->WMSysCommand(0xF120));
    EXPECT_FALSE(form->windowState() & Qt::WindowMinimized);
}

TEST_F(AppTest, ExitButtonEndsTheProcessAtOnce) {
    Make();
    form->show();
    QTest::mouseClick(form->btnexit, Qt::LeftButton);
    EXPECT_EQ(endStatus, 0);
}

TEST(BringForward, PlacesTheWindowAtTheScreensCentre) {
    EXPECT_EQ(BringForwardPosition(QSize(1024, 768)), QPoint(202, 194));
    EXPECT_EQ(BringForwardPosition(QSize(800, 600)), QPoint(90, 110));
    EXPECT_EQ(BringForwardPosition(QSize(1025, 769)), QPoint(202, 194));
}

TEST(EditorPlace, BesideTheErrorListing) {
    // Main window frames 636 x 402; the editor may start 368 right of the main window's edge.
    const struct {
        const char* name;
        QRect screen;
        QPoint main;
        QPoint mainAfter, editor;
    } cases[] = {
        {"room on the right", QRect(0, 0, 1280, 768), QPoint(195, 183), QPoint(195, 183), QPoint(563, 183)},
        {"the main window moves left", QRect(0, 0, 1024, 768), QPoint(195, 183), QPoint(20, 183), QPoint(388, 183)},
        {"a screen too narrow: the editor at its edge", QRect(0, 0, 800, 600), QPoint(80, 100), QPoint(0, 100), QPoint(164, 100)},
        {"a second screen", QRect(1024, 0, 1280, 1024), QPoint(1100, 50), QPoint(1100, 50), QPoint(1468, 50)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QPoint mainAt;
        EXPECT_EQ(EditorBesideListing(QRect(c.main, QSize(636, 402)), 368, c.screen, &mainAt), c.editor);
        EXPECT_EQ(mainAt, c.mainAfter);
    }
}
