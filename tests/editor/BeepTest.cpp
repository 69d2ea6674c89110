// The beep heard where the desktop's bell is silent: a generated tone handed to the desktop's
// sound player.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <cstdlib>
#include <string>

#include "editor/Beep.h"

namespace {

std::uint32_t Le(const std::string& s, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
    return v;
}

void Script(const QString& path, const QByteArray& body) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n" + body);
    f.close();
    f.setPermissions(f.permissions() | QFile::ExeOwner);
}

}  // namespace

TEST(Beep, TheToneIsAShortPcmWave) {
    const std::string wave = zorvik::BeepWave();
    ASSERT_GT(wave.size(), 44u);
    EXPECT_EQ(wave.substr(0, 4), "RIFF");
    EXPECT_EQ(Le(wave, 4, 4), wave.size() - 8);
    EXPECT_EQ(wave.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(Le(wave, 20, 2), 1u);  // PCM
    EXPECT_EQ(Le(wave, 22, 2), 1u);  // mono
    const std::uint32_t rate = Le(wave, 24, 4);
    EXPECT_EQ(Le(wave, 34, 2), 16u);
    EXPECT_EQ(wave.substr(36, 4), "data");
    const std::uint32_t bytes = Le(wave, 40, 4);
    EXPECT_EQ(bytes, wave.size() - 44);
    const double seconds = bytes / 2.0 / rate;
    EXPECT_GT(seconds, 0.1);
    EXPECT_LT(seconds, 0.4);
    // Loud in the middle, silent at the ends (no click).
    int loudest = 0;
    for (std::size_t i = 44; i < wave.size(); i += 2)
        loudest = std::max(loudest, std::abs(static_cast<int>(static_cast<std::int16_t>(Le(wave, i, 2)))));
    EXPECT_GT(loudest, 8000);
    EXPECT_LT(std::abs(static_cast<int>(static_cast<std::int16_t>(Le(wave, 44, 2)))), 200);
}

TEST(Beep, TheFirstPlayerOfTheTableOnThePathPlaysIt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir("a") && QDir(dir.path()).mkdir("b"));
    const QString record = dir.filePath("played");
    Script(dir.filePath("b/aplay"), "echo aplay >> " + record.toUtf8() + "\n");
    Script(dir.filePath("b/paplay"), "/bin/cp \"$1\" " + record.toUtf8() + ".wav; echo \"paplay $*\" >> " + record.toUtf8() + "\n");
    const std::string path = (dir.filePath("a") + ":" + dir.filePath("b")).toStdString();

    std::string executable;
    const zorvik::BeepPlayer* found = zorvik::FindBeepPlayer(path, &executable);
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->program, "paplay") << "before aplay in the table";
    EXPECT_EQ(executable, dir.filePath("b/paplay").toStdString());
    EXPECT_EQ(zorvik::FindBeepPlayer(dir.filePath("a").toStdString(), nullptr), nullptr);

    const QByteArray oldPath = qgetenv("PATH"), oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("PATH", QByteArray::fromStdString(path));
    qputenv("XDG_RUNTIME_DIR", dir.path().toUtf8());
    zorvik::SetBeep({});
    zorvik::Beep();
    qputenv("PATH", oldPath);
    qputenv("XDG_RUNTIME_DIR", oldRuntime);
    // The player is never waited for, so the test waits for its whole line: ">>" makes the file
    // before echo writes into it, and a busy machine may take seconds to start the script at all.
    QByteArray line;
    QDeadlineTimer deadline(30000);
    while (!line.endsWith('\n') && !deadline.hasExpired()) {
        QThread::msleep(10);
        QFile played(record);
        if (played.open(QIODevice::ReadOnly)) line = played.readAll();
    }
    EXPECT_EQ(line, "paplay " + dir.filePath("zorvik-beep.wav").toUtf8() + "\n");
    QFile tone(record + ".wav");
    ASSERT_TRUE(tone.open(QIODevice::ReadOnly));
    EXPECT_EQ(tone.readAll().toStdString(), zorvik::BeepWave());
}
