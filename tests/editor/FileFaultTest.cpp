// The editor's "しまう" when the file system goes wrong: a folder it may not write, a full disk,
// a file or folder that goes away while the overwrite question waits, very long names. A save
// either leaves the whole new program on disk and hands it over, or leaves the old file as it
// was, says why in an error box and keeps the editor open with the text.
#include "EditorFixture.h"
#include "FakeHost.h"
#include "ProgramFiles.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "editor/EditorHost.h"
#include "editor/SaveDialog.h"
#include "platform/FileLookup.h"
#include "platform/ShiftJis.h"
#include "platform/gui/Dialogs.h"

#include "tests/common/SmallDisk.h"

namespace {

// Answers every question with OK, after doing what the test wants done while it waits.
class Answers : public zorvik::Dialogs {
public:
    void Warning(QWidget*, const QString&, const QString&) override {}
    void Error(QWidget*, const QString& text) override { errors.push_back(text); }
    bool ConfirmOkCancel(QWidget*, const QString&) override {
        ++questions;
        if (whileAsking) whileAsking();
        return true;
    }
    QString OpenFile(QWidget*, const QString&, const QString&) override { return {}; }
    QString SaveFile(QWidget*, const QString&, const QString&) override { return {}; }

    std::function<void()> whileAsking;
    int questions = 0;
    std::vector<QString> errors;
};

const QString kProgram = QStringLiteral("：はじめのだん\n\tぜんしん  ７ ， ７\n");
const QByteArray kOld = "old kame\r\n";

class SaveFaults : public EditorFixture {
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

    QString Path(const QString& name) const { return dir.path() + u'/' + name; }
    static QStringList Names(const QString& folder) {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // The editor opened on `path`, then "しまう" with `name` in the name field.
    void Save(const QString& path, const QString& name) {
        const QString opened = QFileInfo(path).fileName().section(u'.', 0, 0);
        host = FakeHost();
        answers.errors.clear();
        answers.questions = 0;
        host.currentFile = path;
        host.currentName = opened;
        host.fileField = opened;
        Form2->SaveDialog1->FileName = path;
        Form2->lfilename->setText(path);
        Form2->Edit1->setText(opened);
        Form2->show();
        Program(kProgram);
        Form2->Edit1->setText(name);
        QTest::mouseClick(Form2->save, Qt::LeftButton);
        Settle();
    }
    // What a save that wrote nothing must show: one error box naming the file, the editor open
    // with the text, nothing handed over.
    void ExpectRefused(const QString& target) {
        ASSERT_EQ(answers.errors.size(), 1u);
        EXPECT_TRUE(answers.errors[0].contains(target)) << answers.errors[0].toStdString();
        EXPECT_TRUE(Form2->isVisible());
        EXPECT_EQ(Text(), kProgram);
        EXPECT_EQ(host.mainText, QStringLiteral("main text"));
    }
    void ExpectSaved(const QString& target) {
        EXPECT_TRUE(answers.errors.empty()) << answers.errors[0].toStdString();
        EXPECT_EQ(Read(target), OnDisk(kProgram));
        EXPECT_FALSE(Form2->isVisible());
        EXPECT_EQ(host.mainText, kProgram.chopped(1));
    }

    QTemporaryDir dir;
    FakeHost host;
    Answers answers;
};

TEST_F(SaveFaults, FolderThatCannotBeWritten) {
    const QString folder = Path("ro");
    SmallDisk disk(QFile::encodeName(folder).toStdString(), "size=64k");
    if (::geteuid() == 0) {
        if (!disk.Mounted()) GTEST_SKIP() << "running as root but cannot mount a tmpfs";
        Write(folder + "/kame.z10", kOld);
        ASSERT_TRUE(disk.MakeReadOnly());
    } else {
        Write(folder + "/kame.z10", kOld);
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    }
    for (const char* name : {"kame", "inu"}) {
        SCOPED_TRACE(name);
        Save(folder + "/kame.z10", name);
        ExpectRefused(folder + "/" + name + ".z10");
        EXPECT_EQ(Read(folder + "/kame.z10"), kOld);
        EXPECT_EQ(Names(folder), QStringList{"kame.z10"});
    }
    ::chmod(QFile::encodeName(folder).constData(), 0755);
}

TEST_F(SaveFaults, FullDiskKeepsTheOldProgram) {
    const QString folder = Path("full");
    SmallDisk disk(QFile::encodeName(folder).toStdString(), "size=16k");
    if (!disk.Mounted()) GTEST_SKIP() << "a full disk needs a small tmpfs, which only root can mount";
    Write(folder + "/kame.z10", kOld);
    ASSERT_EQ(disk.Fill("filler"), ENOSPC);
    Save(folder + "/kame.z10", "kame");
    ExpectRefused(folder + "/kame.z10");
    EXPECT_EQ(Read(folder + "/kame.z10"), kOld);
    EXPECT_EQ((Names(folder)), (QStringList{"filler", "kame.z10"}));

    // With room again the same save goes through whole.
    QFile::remove(folder + "/filler");
    Save(folder + "/kame.z10", "kame");
    ExpectSaved(folder + "/kame.z10");
    EXPECT_EQ(Names(folder), QStringList{"kame.z10"});
}

// The overwrite question waits for the child; whatever happens to the file meanwhile, the save
// writes the whole program or nothing.
TEST_F(SaveFaults, FileGoesAwayWhileTheQuestionWaits) {
    const QString opened = Path("kame.z10");
    Write(opened, kOld);

    // The other program alone goes: the new one is written whole.
    Write(Path("neko.z10"), kOld);
    answers.whileAsking = [&] { QFile::remove(Path("neko.z10")); };
    Save(opened, "neko");
    EXPECT_EQ(answers.questions, 1);
    ExpectSaved(Path("neko.z10"));

    // Its folder goes too.
    QDir().mkpath(Path("sub"));
    Write(Path("sub/kame.z10"), kOld);
    Write(Path("sub/neko.z10"), kOld);
    answers.whileAsking = [&] { QDir(Path("sub")).removeRecursively(); };
    Save(Path("sub/kame.z10"), "neko");
    EXPECT_EQ(answers.questions, 1);
    ExpectRefused(Path("sub/neko.z10"));
    EXPECT_FALSE(QFileInfo::exists(Path("sub")));

    // A folder takes its place: it is left as it is.
    Write(Path("inu.z10"), kOld);
    answers.whileAsking = [&] {
        QFile::remove(Path("inu.z10"));
        QDir().mkpath(Path("inu.z10"));
    };
    Save(opened, "inu");
    EXPECT_EQ(answers.questions, 1);
    ExpectRefused(Path("inu.z10"));
    EXPECT_TRUE(QFileInfo(Path("inu.z10")).isDir());
    EXPECT_TRUE(QDir(Path("inu.z10")).isEmpty());

    EXPECT_EQ(Read(opened), kOld);
    EXPECT_EQ(Names(dir.path()), (QStringList{"inu.z10", "kame.z10", "neko.z10"}));
}

TEST_F(SaveFaults, VeryLongNames) {
    const QString opened = Path("kame.z10");
    Write(opened, kOld);

    // The longest name the file system takes: 83 kana of 3 bytes each and ".z10", 253 bytes.
    const QString longest(83, u'か');
    Save(opened, longest);
    ExpectSaved(Path(longest + ".z10"));

    // One more byte than a name may have: refused, and said so.
    const QString tooLong(84, u'か');
    Save(opened, tooLong);
    ExpectRefused(Path(tooLong + ".z10"));

    // A folder whose full path is longer than the system takes at once.
    const QString part(200, u'd');
    QString deep = dir.path();
    int fd = ::open(QFile::encodeName(deep).constData(), O_DIRECTORY | O_RDONLY);
    while (QFile::encodeName(deep).size() <= PATH_MAX) {
        ASSERT_EQ(::mkdirat(fd, QFile::encodeName(part).constData(), 0755), 0);
        const int next = ::openat(fd, QFile::encodeName(part).constData(), O_DIRECTORY | O_RDONLY);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
        deep += "/" + part;
    }
    ::close(fd);
    Save(deep + "/kame.z10", "kame");
    ExpectRefused(deep + "/kame.z10");

    EXPECT_EQ(Read(opened), kOld);
    QStringList names = Names(dir.path());
    names.sort();
    QStringList expected{longest + ".z10", part, "kame.z10"};
    expected.sort();
    EXPECT_EQ(names, expected);
    // The temporary folder's own clean-up goes by full names; rm takes the deep end apart.
    const std::string rm = "cd '" + QFile::encodeName(dir.path()).toStdString() + "' && rm -rf " +
                           QFile::encodeName(part).toStdString();
    EXPECT_EQ(std::system(rm.c_str()), 0);
}

// A name of the longest length is saved again over itself and over it from another program.
TEST_F(SaveFaults, LongestNameIsSavedAgain) {
    const QString longest(83, u'か');
    const QString path = Path(longest + ".z10");
    Write(path, kOld);
    Save(path, longest);
    ExpectSaved(path);
    Write(Path("kame.z10"), kOld);
    Save(Path("kame.z10"), longest);
    EXPECT_EQ(answers.questions, 1);
    ExpectSaved(path);
}

}  // namespace
