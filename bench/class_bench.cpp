// A class run as a teacher starts it: robotsim --class on thirty children's sources (each
// translated, then 20 simulated seconds in the walled box, a picture each), one program at a time
// and then side by side on every core. Figures: wall seconds per class and programs per second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <unistd.h>

#include "bench/WallFollower.h"
#include "platform/TextFile.h"

namespace {

namespace fs = std::filesystem;

constexpr int kChildren = 30;

// The wall follower with its speeds varied, so no two children's programs are the same; the
// folder goes when the benchmark ends.
struct ClassDir {
    fs::path dir = fs::temp_directory_path() / ("zorvik-class-bench-" + std::to_string(::getpid()));
    ClassDir() {
        fs::create_directories(dir / "class");
        for (int i = 0; i < kChildren; ++i) {
            std::string source = zorvik::bench::kWallFollower;
            const std::string from = "ぜんしん ７、５", to = "ぜんしん ７、" + std::to_string(1 + i % 6);
            source.replace(source.find(from), from.size(), to);
            zorvik::WriteCp932TextFile((dir / "class" / ("child" + std::to_string(i) + ".z10")).string(), source);
        }
    }
    ~ClassDir() { fs::remove_all(dir); }
};

const fs::path& ClassFolder() {
    static const ClassDir folder;
    return folder.dir;
}

void BM_ClassRun(benchmark::State& state) {
    const fs::path dir = ClassFolder();
    const std::string jobs = state.range(0) ? " --jobs " + std::to_string(state.range(0)) : "";
    const std::string command = std::string("'") + ZORVIK_BIN_DIR + "/robotsim' --class '" + (dir / "class").string() +
                                "' --seconds 20 --out '" + (dir / "out").string() + "'" + jobs + " >/dev/null 2>&1";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("robotsim --class failed");
    state.counters["programs_per_s"] =
        benchmark::Counter(static_cast<double>(kChildren) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["cores"] = std::thread::hardware_concurrency();
}

BENCHMARK(BM_ClassRun)->ArgName("jobs")->Arg(1)->Arg(0)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
