// The robot window as it runs for a child: frames drawn per second at 1x and 10x, the simulated
// time covered, and the share of one core the process used meanwhile (the emulator's slices, the
// drawing and the event loop together). A plain program, since the figures come from the real
// event loop and its frame timer. Offscreen unless QT_QPA_PLATFORM says otherwise (run it with
// QT_QPA_PLATFORM=xcb under Xvfb for the X server's figures). Figures at the window's smallest size
// (the smallest, for a 1024 x 600 screen) and at 1920 x 1080; `--shots DIR` also leaves a picture of the window at each size there.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>

#include <QApplication>
#include <QEventLoop>
#include <QPushButton>
#include <QPixmap>
#include <QTimer>

#include "app/RobotWindow.h"
#include "image/ProgramImage.h"
#include "robot/Steps.h"
#include "bench/WallFollower.h"
#include "tests/translator/TranslatorHarness.h"

namespace {

using zorvik::bench::kWallFollower;

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    const std::string shots = argc > 2 && std::string(argv[1]) == "--shots" ? argv[2] : "";

    zorvik::testing::ProgramDir dir;
    const zorvik::testing::Translation t = dir.Translate(kWallFollower);
    const std::string text = t.ObjectText();
    zorvik::ProgramImage image;
    zorvik::ResetImage(image);
    if (t.ExitCode != 0 || !zorvik::ReadMainObjectText(text, image, nullptr)) {
        std::fprintf(stderr, "bench-robotwindow: the program does not translate\n");
        return 1;
    }

    zorvik::app::TRobotForm form;
    form.TakeImage(image, 'L', zorvik::app::SourceText(kWallFollower), zorvik::app::ImageEvent::Opened);
    form.show();
    form.StartClick();
    constexpr int kSeconds = 4;
    std::printf("%-10s %-6s %14s %22s %18s\n", "size", "speed", "frames/s", "simulated s per s", "share of a core");
    for (QSize size : {form.minimumSize(), QSize(1920, 1080)}) {
        form.resize(size);
        for (int speed : {0, 3}) {
            form.SpeedButtons[speed]->click();
            const std::uint64_t frames = form.FramesDrawn(), simulated = form.Run().Now();
            const double cpu = CpuSeconds();
            const auto start = std::chrono::steady_clock::now();
            QEventLoop loop;
            QTimer::singleShot(kSeconds * 1000, &loop, &QEventLoop::quit);
            loop.exec();
            const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::printf("%-10s %-6s %14.1f %22.2f %17.0f%%\n",
                        QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toLatin1().constData(),
                        speed == 0 ? "1x" : "10x", (form.FramesDrawn() - frames) / wall,
                        (form.Run().Now() - simulated) / 1e6 / wall, 100 * (CpuSeconds() - cpu) / wall);
        }
        if (!shots.empty())
            form.grab().save(QString::fromStdString(shots) + QStringLiteral("/window-%1x%2.png").arg(size.width()).arg(size.height()));
    }
    return 0;
}
