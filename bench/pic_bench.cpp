// The PIC16F84A emulator against gpsim, side by side in one run: simulated seconds per wall
// second for a child's wall follower on the system code with every input 0, for our chip alone
// (as robotsim --cpu runs it), for gpsim on the same image (its command line, a fixed cycle
// count, its start-up time taken off), and for the whole robot with its physics in the walled
// box. One core, no threads. Each figure is the fastest of seven tries of a few hundred simulated
// seconds, the three measurements taken in turn within each try, so that other work on the
// machine weighs less on them and alike on each. Prints figures and asserts nothing;
// `bench-pic N` repeats the measurement N times, one block of figures each; `bench-pic --chip`
// runs the chip alone only, once, and `bench-pic --robot` robot mode only, once (for perf stat
// and perf record).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include <stdlib.h>

#include "bench/WallFollower.h"
#include "robot/Course.h"
#include "robot/Pic16F84A.h"
#include "robot/PicImage.h"
#include "robot/Simulation.h"
#include "tests/robot/Gpsim.h"
#include "tests/translator/TranslatorHarness.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace zr = zorvik::robot;

constexpr std::uint64_t kSecond = 1'000'000;   // cycles (us at 4 MHz)

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// As robotsim --cpu runs it: nothing outside drives a pin, one Run to the end.
double ChipAlone(const zr::PicImage& image, std::uint64_t cycles) {
    const auto t0 = Clock::now();
    zr::Pic16F84A pic(image);
    pic.SetExternal(0, 0, 0, 0);
    pic.Run(cycles, false);
    return Seconds(t0, Clock::now());
}

double GpsimRun(const std::string& hex, std::uint64_t cycles) {
    // A folder of its own, so that two benchmarks at once do not run each other's image.
    std::string dir = (std::filesystem::temp_directory_path() / "zorvik-robot-bench-XXXXXX").string();
    if (!mkdtemp(dir.data())) return std::numeric_limits<double>::infinity();
    std::ofstream(dir + "/image.hex") << hex;
    std::ofstream(dir + "/run.stc") << "load pic16f84 " << dir << "/image.hex\nfrequency 4000000\n"
                                    << "break c " << cycles << "\nrun\nquit\n";
    const std::string cmd = "timeout 600 gpsim -i -c " + dir + "/run.stc </dev/null >/dev/null 2>&1";
    const auto t0 = Clock::now();
    const int rc = std::system(cmd.c_str());
    const double s = Seconds(t0, Clock::now());
    std::filesystem::remove_all(dir);
    return rc == 0 ? s : std::numeric_limits<double>::infinity();   // no figure
}

double RobotMode(const zr::PicImage& image, std::uint64_t us) {
    zr::Course course;
    zr::BuiltinCourse("box", course);
    const auto t0 = Clock::now();
    zr::Simulation sim(image, course, 'L');
    for (std::uint64_t t = 0; t < us; t += 10'000) sim.Advance(10'000);   // as robotsim's trace does
    return Seconds(t0, Clock::now());
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 1;
    bool chipOnly = false, robotOnly = false;
    // (scripts/bench.sh hands every benchmark the same arguments: the ones not ours are let be.)
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--chip") chipOnly = true;
        else if (std::string(argv[i]) == "--robot") robotOnly = true;
        else if (std::atoi(argv[i]) > 0) runs = std::atoi(argv[i]);
    }
    zorvik::testing::ProgramDir dir;
    const auto t = dir.Translate(zorvik::bench::kWallFollower, 'L');
    if (t.ExitCode != 0) {
        std::fprintf(stderr, "the program does not translate\n");
        return 1;
    }
    std::string hex;
    for (const auto& line : t.ObjectLines)
        if (!line.empty() && line[0] == ':') hex += line + "\n";
    const zr::PicImage image = zr::testing::ImageFromHex(hex);

    const std::uint64_t chipCycles = 600 * kSecond, gpsimCycles = 30 * kSecond, robotUs = 600 * kSecond;
    if (chipOnly) {
        const double s = ChipAlone(image, chipCycles);
        std::printf("emulator, chip alone: %.1f simulated seconds per second\n", chipCycles / double(kSecond) / s);
        return 0;
    }
    if (robotOnly) {
        const double s = RobotMode(image, robotUs);
        std::printf("robot mode (emulator + physics): %.1f simulated seconds per second\n", robotUs / double(kSecond) / s);
        return 0;
    }
    constexpr int kTries = 7;
    for (int run = 0; run < runs; ++run) {
        double ours = 1e9, startup = 1e9, theirs = 1e9, robot = 1e9;
        for (int i = 0; i < kTries; ++i) {
            ours = std::min(ours, ChipAlone(image, chipCycles));
            startup = std::min(startup, GpsimRun(hex, 10));
            theirs = std::min(theirs, GpsimRun(hex, gpsimCycles));
            robot = std::min(robot, RobotMode(image, robotUs));
        }

        const double oursRate = chipCycles / double(kSecond) / ours;
        const double gpsimRate = theirs > startup ? gpsimCycles / double(kSecond) / (theirs - startup) : 0;
        const double robotRate = robotUs / double(kSecond) / robot;
        std::printf("wall follower on the system code, every input 0: simulated seconds per wall second (one core)\n");
        std::printf("  %-36s %10.1f  (%.0f s simulated in %.3f s)\n", "emulator, chip alone", oursRate,
                    chipCycles / double(kSecond), ours);
        std::printf("  %-36s %10.1f  (%.0f s simulated in %.3f s, %.3f s start-up taken off)\n",
                    "gpsim, same image", gpsimRate, gpsimCycles / double(kSecond), theirs, startup);
        std::printf("  %-36s %10.1f  (%.0f s simulated in %.3f s)\n", "robot mode (emulator + physics)",
                    robotRate, robotUs / double(kSecond), robot);
        if (gpsimRate > 0) std::printf("  emulator / gpsim: %.1f x\n", oursRate / gpsimRate);
        std::printf("  robot mode / chip alone: %.0f %%\n", 100 * robotRate / oursRate);
        std::fflush(stdout);
    }
    return 0;
}
