// The robot window as it runs for a child: frames drawn per second at 1x and 10x, the simulated
// time covered, and the share of one core the process used meanwhile (the emulator's slices, the
// drawing and the event loop together). A plain program, since the figures come from the real
// event loop and its frame timer. Offscreen unless QT_QPA_PLATFORM says otherwise (run it with
// QT_QPA_PLATFORM=xcb under Xvfb for the X server's figures). Extra arguments are ignored.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>

#include <QApplication>
#include <QEventLoop>
#include <QPushButton>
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
    (void)argc;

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
    form.TakeImage(image, 'L', zorvik::robot::StepsOfSource(kWallFollower), zorvik::app::ImageEvent::Opened);
    form.show();
    form.StartClick();
    constexpr int kSeconds = 4;
    std::printf("%-6s %14s %22s %18s\n", "speed", "frames/s", "simulated s per s", "share of a core");
    for (int speed : {0, 3}) {
        form.SpeedButtons[speed]->click();
        const std::uint64_t frames = form.FramesDrawn(), simulated = form.Run().Now();
        const double cpu = CpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        QEventLoop loop;
        QTimer::singleShot(kSeconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%-6s %14.1f %22.2f %17.0f%%\n", speed == 0 ? "1x" : "10x", (form.FramesDrawn() - frames) / wall,
                    (form.Run().Now() - simulated) / 1e6 / wall, 100 * (CpuSeconds() - cpu) / wall);
    }
    return 0;
}
