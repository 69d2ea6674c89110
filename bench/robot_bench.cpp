// The robot in robot mode: the chip running the system code and a child's program, with the
// motors, the body, the receivers and the walls, on one core. Figure: simulated seconds per wall
// second (goal: at least 200), next to the chip's own on the same program without the world.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "image/ProgramImage.h"
#include "robot/Simulation.h"
#include "bench/WallFollower.h"
#include "tests/translator/TranslatorHarness.h"

namespace {

using namespace zorvik::robot;

using zorvik::bench::kWallFollower;

PicImage Translated(const std::string& program) {
    zorvik::testing::ProgramDir dir;
    const zorvik::testing::Translation t = dir.Translate(program);
    const std::string text = t.ObjectText();
    zorvik::ProgramImage loaded;
    zorvik::ResetImage(loaded);
    zorvik::ReadMainObjectText(text, loaded, nullptr);
    return ImageFromProgram(loaded);
}

void BM_RobotMode(benchmark::State& state, const char* courseName) {
    const PicImage image = Translated(kWallFollower);
    Course course;
    BuiltinCourse(courseName, course);
    double simulated = 0;
    for (auto _ : state) {
        Simulation sim(image, course, 'L', Pose{300, 150, 0});
        // As robotsim and the window advance it: 10 ms at a time, a snapshot after each.
        for (int i = 0; i < 1000; ++i) {
            sim.Advance(10'000);
            benchmark::DoNotOptimize(sim.Snapshot());
        }
        simulated += sim.Now() / 1e6;
    }
    state.counters["simulated_s_per_wall_s"] = benchmark::Counter(simulated, benchmark::Counter::kIsRate);
}

// The same chip stopped at every pin change as robot mode stops it, but with no world around
// it: what is left of robot mode's time is the world's share.
void BM_ChipStoppingOnPins(benchmark::State& state) {
    const PicImage image = Translated(kWallFollower);
    double simulated = 0;
    for (auto _ : state) {
        Pic16F84A cpu(image);
        for (std::uint64_t c = 0; c < 10'000'000;) c = cpu.Run(10'000'000, true);
        simulated += cpu.Cycles() / 1e6;
    }
    state.counters["simulated_s_per_wall_s"] = benchmark::Counter(simulated, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_ChipStoppingOnPins)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_RobotMode, box, "box")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_RobotMode, room, "room")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
