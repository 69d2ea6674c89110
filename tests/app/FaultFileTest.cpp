// The translation's object file when the source's folder goes wrong: the translator's output is
// saved beside the source as ".OBJ". A folder that cannot be written or a full disk must leave
// an earlier object file whole and say so.
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>

#include <cerrno>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Fixture.h"
#include "editor/Unit2.h"
#include "platform/ShiftJis.h"
#include "platform/SimPortIo.h"
#include "sim/Board.h"

#include "tests/common/SmallDisk.h"

namespace {

const std::string kOldObject = Records(0, 8, 0x1111);
// The translator hands back this object file, two blocks of the disk long: more than a
// truncated old file frees.
const std::string kNewObject = Records(0, 16, 0x2800) + "#\r\n" + Records(16, 1000, 0x3401);

class ObjectFileFaults : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        WriteFile(Path("canned.obj"), kNewObject);
        WriteFile(Path("zor200.bsy"), "");
        WriteFile(Path("ZOR10V3.AWK"),
                  "BEGIN { while ((getline l < \"canned.obj\") > 0) printf \"%s\\n\", l > \"work.obj\"; exit 0 }\n");
        Make();
        Form2 = new TForm2();
    }
    void TearDown() override {
        delete Form2;
        Form2 = nullptr;
        AppTest::TearDown();
    }
    std::string Read(const QString& path) const {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : "<missing>";
    }
    // The source chosen and translated.
    void Translate(const QString& source) {
        dialogs.openAnswers.push_back(source);
        form->OpenDialogClick();
        form->BtnWriteClick();
    }
    // Nothing saved: one error box naming the object file, the old one as it was.
    void ExpectRefused(const QString& folder) {
        ASSERT_EQ(dialogs.errors.size(), 1u);
        EXPECT_TRUE(dialogs.errors[0].contains("kame.OBJ")) << dialogs.errors[0].toStdString();
        EXPECT_EQ(Read(folder + "/kame.OBJ"), kOldObject);
    }
};

TEST_F(ObjectFileFaults, FolderThatCannotBeWritten) {
    const QString folder = Path("ro");
    SmallDisk disk(QFile::encodeName(folder).toStdString(), "size=64k");
    WriteFile(folder + "/kame.z10", zorvik::Utf8ToCp932("：はじめのだん\r\n\tとまれ\r\n"));
    WriteFile(folder + "/kame.OBJ", kOldObject);
    if (::geteuid() == 0) {
        if (!disk.Mounted()) GTEST_SKIP() << "running as root but cannot mount a tmpfs";
        ASSERT_TRUE(disk.MakeReadOnly());
    } else {
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    }
    Translate(folder + "/kame.z10");
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    ExpectRefused(folder);
}

// The object file is written beside its target and renamed over it. Written in place, the old
// file would be truncated first, and a disk that fills half way would leave the first blocks of
// the new object file under the old name, where the next open loads a cut program without a word.
TEST_F(ObjectFileFaults, FullDiskKeepsTheOldObjectFile) {
    const QString folder = Path("full");
    SmallDisk disk(QFile::encodeName(folder).toStdString(), "size=16k");
    if (!disk.Mounted()) GTEST_SKIP() << "a full disk needs a small tmpfs, which only root can mount";
    WriteFile(folder + "/kame.z10", zorvik::Utf8ToCp932("：はじめのだん\r\n\tとまれ\r\n"));
    WriteFile(folder + "/kame.OBJ", kOldObject);
    ASSERT_EQ(disk.Fill("filler"), ENOSPC);
    Translate(folder + "/kame.z10");
    ExpectRefused(folder);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), (QStringList{"filler", "kame.OBJ", "kame.z10"}));
}

// A translation whose object file could not be saved leaves nothing to write. The image was
// reset for the translation; were the field left naming the earlier object file, the next press
// would write that empty image (a NOP and blank words up to the last program's end) over the
// robot's program and beep as if it had written the program.
TEST_F(ObjectFileFaults, FailedSaveLeavesNoEmptyImageToWrite) {
    form.reset();
    Link.reset();
    Make("sim,clock=virtual");
    form->FormActivate();
    const QString folder = Path("ro");
    SmallDisk disk(QFile::encodeName(folder).toStdString(), "size=64k");
    if (::geteuid() == 0 && !disk.Mounted()) GTEST_SKIP() << "running as root but cannot mount a tmpfs";
    WriteFile(folder + "/kame.z10", zorvik::Utf8ToCp932("：はじめのだん\r\n\tとまれ\r\n"));
    Translate(folder + "/kame.z10");
    form->BtnWriteClick();
    zorvik::sim::Chip& chip = *zorvik::SimBoardOf(*io)->GetChip();
    ASSERT_EQ(chip.ProgramWord(20), 0x3401);

    if (::geteuid() == 0) {
        ASSERT_TRUE(disk.MakeReadOnly());
    } else {
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    }
    Translate(folder + "/kame.z10");
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    ASSERT_EQ(dialogs.errors.size(), 1u);
    form->BtnWriteClick();
    EXPECT_EQ(chip.ProgramWord(0), 0x2800);
    EXPECT_EQ(chip.ProgramWord(20), 0x3401);
}

}  // namespace
