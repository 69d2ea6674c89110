// The PIC16F84A emulator against gpsim, side by side in one run: simulated seconds per wall
// second for a child's program on the system code, for our emulator alone (driven as the world
// drives it: to each pin change, the receivers following the diodes), for gpsim on the same image
// (its command line, a fixed cycle count, its start-up time taken off), and for the whole robot
// with its physics. One core, no threads. Prints figures and asserts nothing.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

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

const char* const kProgram =
    "：はじめのだん\n\tぜんしん       ７、５\n\tじかん３０で：１のだん\n\tまえだ：２のだん\n"
    "：１のだん\n\tひだりまわれ   ５、５\n\tじかん１０で：はじめのだん\n"
    "：２のだん\n\tこうしん       ４、４\n\tふれ ３、１\n\tじかん５で：１のだん\n";

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Our chip as the world drives it: Run to the next pin change, then the receivers see the
// diodes (a wall in front).
double ChipAlone(const zr::PicImage& image, std::uint64_t cycles) {
    zr::Pic16F84A pic(image);
    const auto t0 = Clock::now();
    while (pic.Cycles() < cycles) {
        pic.Run(cycles, true);
        const std::uint8_t lit = (pic.LevelsA() & 0x04) ? 0x03 : 0x00;
        pic.SetExternal(lit | 0x08, 0x0B, 0x00, 0xF0);
    }
    return Seconds(t0, Clock::now());
}

double GpsimRun(const std::string& hex, std::uint64_t cycles) {
    const std::string dir = std::filesystem::temp_directory_path() / "zorvik-robot-bench";
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/image.hex") << hex;
    std::ofstream(dir + "/run.stc") << "load pic16f84 " << dir << "/image.hex\nfrequency 4000000\n"
                                    << "node r\nattach r porta2 porta0 porta1\n"
                                    << "break c " << cycles << "\nrun\nquit\n";
    const std::string cmd = "timeout 600 gpsim -i -c " + dir + "/run.stc </dev/null >/dev/null 2>&1";
    const auto t0 = Clock::now();
    const int rc = std::system(cmd.c_str());
    const double s = Seconds(t0, Clock::now());
    std::filesystem::remove_all(dir);
    return rc == 0 ? s : -1;
}

double RobotMode(const zr::PicImage& image, std::uint64_t us) {
    zr::Course course;
    zr::BuiltinCourse(zr::BuiltinCourseNames().front(), course);
    zr::Simulation sim(image, course, 'L');
    const auto t0 = Clock::now();
    for (std::uint64_t t = 0; t < us; t += 10'000) sim.Advance(10'000);   // as robotsim's trace does
    return Seconds(t0, Clock::now());
}

}  // namespace

int main() {
    zorvik::testing::ProgramDir dir;
    const auto t = dir.Translate(kProgram, 'L');
    if (t.ExitCode != 0) {
        std::fprintf(stderr, "the program does not translate\n");
        return 1;
    }
    std::string hex;
    for (const auto& line : t.ObjectLines)
        if (!line.empty() && line[0] == ':') hex += line + "\n";
    const zr::PicImage image = zr::testing::ImageFromHex(hex);

    const std::uint64_t chipCycles = 60 * kSecond, gpsimCycles = 10 * kSecond, robotUs = 60 * kSecond;
    const double ours = ChipAlone(image, chipCycles);
    const double startup = GpsimRun(hex, 10);
    const double theirs = GpsimRun(hex, gpsimCycles);
    const double robot = RobotMode(image, robotUs);

    const double oursRate = chipCycles / double(kSecond) / ours;
    const double gpsimRate = theirs > startup ? gpsimCycles / double(kSecond) / (theirs - startup) : 0;
    const double robotRate = robotUs / double(kSecond) / robot;
    std::printf("system code + child's program, simulated seconds per wall second (one core)\n");
    std::printf("  %-36s %10.1f  (%.0f s simulated in %.3f s)\n", "emulator, chip alone", oursRate,
                chipCycles / double(kSecond), ours);
    std::printf("  %-36s %10.1f  (%.0f s simulated in %.3f s, %.3f s start-up taken off)\n",
                "gpsim, same image", gpsimRate, gpsimCycles / double(kSecond), theirs, startup);
    std::printf("  %-36s %10.1f  (%.0f s simulated in %.3f s)\n", "robot mode (emulator + physics)",
                robotRate, robotUs / double(kSecond), robot);
    if (gpsimRate > 0) std::printf("  emulator / gpsim: %.1f x\n", oursRate / gpsimRate);
    return 0;
}
