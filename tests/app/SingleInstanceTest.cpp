// One copy per user, with real zor10 processes.
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTest>

#include "Fixture.h"
#include "platform/gui/SingleInstance.h"

namespace {

const QString kWindowClass = QStringLiteral("TZor10Form1");
const QString kLock = QStringLiteral("Zorvikライター.lock");

// Points the per-user instance folder at a folder of the test's own.
class RuntimeDir {
public:
    RuntimeDir() : old_(qgetenv("XDG_RUNTIME_DIR")) { qputenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit()); }
    ~RuntimeDir() {
        if (old_.isEmpty()) qunsetenv("XDG_RUNTIME_DIR");
        else qputenv("XDG_RUNTIME_DIR", old_);
    }
    QTemporaryDir dir;

private:
    QByteArray old_;
};

void StartZor10(QProcess& p, const QString& program) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("ZORVIK_WRITER", "sim,clock=virtual,port=none");
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, {});
}

bool Finished(QProcess& p, int ms) {
    return WaitFor([&] { return p.state() == QProcess::NotRunning; }, ms);
}

}  // namespace

TEST_F(AppTest, SecondStartRestoresTheFirstAtTheCentreAndEnds) {
    RuntimeDir runtime;
    Make();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->move(5, 5);
    form->showMinimized();
    ASSERT_TRUE(zorvik::AcquireInstanceLock(kLock));
    int asked = 0;
    zorvik::InstanceServer server(kWindowClass, [&] {
        ++asked;
        form->BringForward();
    });
    ASSERT_TRUE(server.Listening());

    QProcess second;
    StartZor10(second, ZOR10_BINARY);
    const bool ended = Finished(second, 15000);
    if (!ended) second.kill();
    ASSERT_TRUE(ended) << "the second copy kept running";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(form->windowState() & Qt::WindowMinimized);
    EXPECT_EQ(form->pos(), BringForwardPosition(QGuiApplication::primaryScreen()->geometry().size()));
}

TEST(SingleInstance, OnlyOneZor10RunsAndALostCopyFreesTheLock) {
    RuntimeDir runtime;
    QTemporaryDir programDir;
    const QString program = programDir.path() + "/zor10";
    ASSERT_TRUE(QFile::copy(ZOR10_BINARY, program));
    QFile script(programDir.path() + "/ZOR10V3.AWK");
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.close();
    const QString socket = runtime.dir.path() + "/" + kWindowClass;

    QProcess first;
    StartZor10(first, program);
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(socket); }, 15000));

    QProcess second;
    StartZor10(second, program);
    const bool ended = Finished(second, 15000);
    if (!ended) second.kill();
    EXPECT_TRUE(ended);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    // A copy that ends without cleaning up leaves its socket behind but no lock.
    first.kill();
    ASSERT_TRUE(Finished(first, 5000));
    QProcess third;
    StartZor10(third, program);
    EXPECT_FALSE(Finished(third, 1500)) << "a new start after a lost copy must run";
    third.kill();
    Finished(third, 5000);
}
