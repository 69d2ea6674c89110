// LoadObj: the listing, the image and the gauge's bars.
#include <cerrno>

#include <unistd.h>

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "Fixture.h"
#include "app/Widgets.h"
#include "platform/gui/FileErrors.h"

namespace {

struct Bars {
    int sysLeft, sysWidth, makLeft, makWidth, freeLeft, freeWidth;
};

Bars Shown(const TZor10Form1& f) {
    return {f.level1->x(), f.level1->width(), f.Level2->x(), f.Level2->width(), f.Level3->x(),
            f.Level3->width()};
}

}  // namespace

struct GaugeCase {
    const char* name;
    std::string file;
    Bars bars;
};

class LoaderTest : public AppTest {
protected:
    void Load(const std::string& content) {
        WriteFile(Path("kame.OBJ"), content);
        Make();
        form->show();
        CurrentFile = Path("kame.OBJ");
        form->Edit1->blockSignals(true);
        form->Edit1->setText("kame.OBJ");
        form->Edit1->blockSignals(false);
        form->LoadObj(CurrentFile);
    }
};

class GaugeCases : public LoaderTest, public ::testing::WithParamInterface<GaugeCase> {};

TEST_P(GaugeCases, DrawTheBars) {
    const GaugeCase& c = GetParam();
    Load(c.file);
    const Bars got = Shown(*form);
    const Bars& want = c.bars;
    EXPECT_EQ(got.sysLeft, want.sysLeft);
    EXPECT_EQ(got.sysWidth, want.sysWidth);
    EXPECT_EQ(got.makLeft, want.makLeft);
    EXPECT_EQ(got.makWidth, want.makWidth);
    EXPECT_EQ(got.freeLeft, want.freeLeft);
    EXPECT_EQ(got.freeWidth, want.freeWidth);
    EXPECT_TRUE(form->PLevel->isVisible());
    EXPECT_TRUE(dialogs.errors.empty());
    // The bars report what the window shows.
    EXPECT_EQ(form->Gauge().Free.Width, want.freeWidth);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GaugeCases,
    ::testing::Values(
        GaugeCase{"NoRecords", "", {0, 0, 0, 0, 0, 198}},
        GaugeCase{"SystemThenProgram",
                  Records(0, 0x80, 0x2000) + "#\r\n" + Records(0x80, 0xA0, 0x0123),
                  {1, 23, 23, 31, 54, 144}},
        GaugeCase{"GapAfterSystemCountsAsProgram",
                  Records(0, 0x40, 0x2000) + "#\r\n" + Records(0x100, 0x40, 0x0123),
                  {1, 10, 10, 50, 60, 138}},
        GaugeCase{"EveryWordUsed",
                  Records(0, 0x80, 0x2000) + "#\r\n" + Records(0x80, 1024 - 0x80, 0x0123),
                  {1, 23, 23, 175, 0, 0}},
        GaugeCase{"MarkerBeforeAnyRecord", "#\r\n" + Records(0, 0x80, 0x2000),
                  {0, 0, 0, 23, 23, 175}},
        GaugeCase{"EmptyLinesChangeNothing", "\r\n" + Records(0, 0x80, 0x2000) + "\r\n\r\n",
                  {0, 0, 0, 23, 23, 175}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoaderTest, MakCaptionStaysReadableBesideANarrowBar) {
    const struct {
        const char* name;
        std::string file;
        bool inside;  // the caption fits in the bar
    } cases[] = {
        {"a small program", Records(0, 0x80, 0x2000) + "#\r\n" + Records(0x80, 0x10, 0x0123), false},
        {"a large one", Records(0, 0x80, 0x2000) + "#\r\n" + Records(0x80, 0xA0, 0x0123), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Load(c.file);
        const QLabel* bar = form->Level2;
        const QLabel* beside = form->Level2Beside;
        ASSERT_GT(bar->width(), 0);
        EXPECT_EQ(bar->text(), c.inside ? "MAK" : "");
        EXPECT_EQ(beside->isVisible(), !c.inside);
        if (c.inside) continue;
        EXPECT_EQ(beside->text(), "MAK");
        EXPECT_GT(beside->x(), bar->geometry().right()) << "right of the bar, on the free part";
        EXPECT_GE(beside->width(), beside->fontMetrics().horizontalAdvance("MAK"));
        EXPECT_LE(beside->geometry().right(), form->PLevel->width());
    }
    form->GaugeReset();
    EXPECT_FALSE(form->Level2Beside->isVisible()) << "nothing beside an empty gauge";
}

TEST_F(LoaderTest, ListsEveryLineAsRead) {
    Load("\r\n" + Records(0, 8, 0x3FFF) + "# system ends\r\n\r\n");
    EXPECT_EQ(form->Memo1->toPlainText(),
              "\n:10000000FF3FFF3FFF3FFF3FFF3FFF3FFF3FFF3F00\n# system ends\n");
    EXPECT_EQ(Image.SystemEnd, 8);
    EXPECT_TRUE(form->Memo2->isVisible());
}

TEST_F(LoaderTest, ConversionErrorStopsWithTheReadersMessageAndNoGauge) {
    Load(Records(0, 8, 0x1111) + ":10001000ZZ112222222222222222222222222222222200\r\n" +
         Records(16, 8, 0x2222));
    ASSERT_EQ(dialogs.errors.size(), 1u);
    EXPECT_FALSE(dialogs.errors[0].isEmpty());
    const QStringList lines = form->Memo1->toPlainText().split('\n');
    ASSERT_EQ(lines.size(), 2);  // the lines so far, the offending one included
    EXPECT_EQ(lines[1], ":10001000ZZ112222222222222222222222222222222200");
    EXPECT_EQ(Image.ImageWords[7], 0x1111);
    EXPECT_EQ(Image.ImageWords[16], 0x3FFF);
    EXPECT_TRUE(form->PLevel->isHidden());
}

// A file that is there but cannot be read: a link to this process's memory, which stat calls a
// regular file and whose first read fails, for root too.
TEST_F(AppTest, ObjectFileThatCannotBeReadDrawsAnAllFreeGauge) {
    ASSERT_EQ(::symlink("/proc/self/mem", QFile::encodeName(Path("bad.obj")).constData()), 0);
    Make();
    form->show();
    form->Memo1->setPlainText("old");
    form->Memo2->setText("old");
    form->LoadObj(Path("bad.obj"));
    EXPECT_TRUE(form->Memo1->toPlainText().isEmpty());
    EXPECT_EQ(form->Memo2->text(), "「bad.obj」が よめません") << "said, where a write would put blank words";
    ASSERT_EQ(dialogs.errors.size(), 1u);
    EXPECT_EQ(dialogs.errors[0], zorvik::OpenFailedText("bad.obj", EIO));
    EXPECT_TRUE(form->Memo2->isVisible());
    EXPECT_TRUE(form->PLevel->isVisible());
    EXPECT_EQ(form->Level3->x(), 0);
    EXPECT_EQ(form->Level3->width(), 198);
    EXPECT_EQ(form->level1->width(), 0);
    EXPECT_EQ(form->Level2->width(), 0);
}

// The loader reads the file the field names, wherever the working folder is.
TEST_F(AppTest, ObjectFileInAFolderTheFieldNamesIsLoadedFromThere) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    WriteFile(Path("sub/x.obj"), Records(0, 8, 0x0001));
    Make();
    form->Edit1->setText("sub/x.obj");
    QTest::keyClick(form->Edit1, Qt::Key_Return);
    EXPECT_EQ(CurrentFile, Path("sub/x.obj"));
    EXPECT_EQ(Image.ImageWords[7], 0x0001);
    EXPECT_TRUE(form->Memo2->text().isEmpty());
    EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(AppTest, FileWithoutObjectExtensionOnlyClearsAndPresets) {
    WriteFile(Path("there.z10"), Records(0, 8, 0x0001));
    Make();
    Image.ImageWords[5] = 0x1234;
    form->Memo1->setPlainText("old");
    form->LoadObj(Path("there.z10"));
    EXPECT_TRUE(form->Memo1->toPlainText().isEmpty());
    EXPECT_EQ(Image.ImageWords[5], 0x3FFF);
    EXPECT_TRUE(form->PLevel->isHidden());
}

TEST_F(AppTest, UnusablePathChangesNothing) {
    Make();
    form->Memo1->setPlainText("kept");
    form->LoadObj(Path("*.OBJ"));
    EXPECT_EQ(form->Memo1->toPlainText(), "kept");
}

namespace {
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};
}  // namespace

TEST_F(LoaderTest, EveryStepRepaintsAtOnce) {
    WriteFile(Path("kame.OBJ"), "");
    Make();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    CurrentFile = Path("kame.OBJ");
    form->Edit1->blockSignals(true);
    form->Edit1->setText("kame.OBJ");
    form->Edit1->blockSignals(false);
    PaintCounter counter;
    form->Level3->installEventFilter(&counter);
    form->LoadObj(CurrentFile);  // no event loop runs inside: only immediate repaints count
    // 512 steps; the first eight leave FREE 0 pixels wide, which nothing paints.
    EXPECT_GE(counter.paints, 500);
    EXPECT_LE(counter.paints, 512);
}
