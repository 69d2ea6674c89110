// "pw" of the 8K console writer against a blank simulated 16F877 on the virtual clock: the wall
// time of the whole run, the device time the simulator counted (its stats line), and their ratio.
// Two cases: the start-up buffers (every location already right, so only reads), and a loaded
// program of 1024 words that must all be programmed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "../tests/romwriter/Hex.h"
#include "../tests/romwriter/Run.h"

namespace {

using zorvik::test::RunOptions;

void ProgramChip(benchmark::State& state, bool loaded) {
    zorvik::test::TempDir dir;
    std::string input = "pw\nq\n";
    if (loaded) {
        std::string file;
        for (unsigned w = 0; w < 1024; w += 8) {
            std::vector<std::uint16_t> words;
            for (unsigned k = 0; k < 8; ++k) words.push_back(static_cast<std::uint16_t>((w + k) * 7 & 0x3FFF));
            file += zorvik::test::Record(w, words);
        }
        dir.Write("prog.obj", file);
        input = "frprog\n" + input;
    }
    RunOptions o;
    o.cwd = dir.Path();
    o.input = input;
    o.env = {"ZORVIK_WRITER=sim,chip=16F877,clock=virtual,stats"};

    double deviceMs = 0, wallMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto r = zorvik::test::RunPiped(zorvik::test::RomWriterPath("f877"), o);
        wallMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        unsigned long long ms = 0;
        const auto at = r.err.find("device_ms=");
        if (r.status != 0 || at == std::string::npos ||
            std::sscanf(r.err.c_str() + at, "device_ms=%llu", &ms) != 1) {
            state.SkipWithError(("run failed: " + r.err).c_str());
            break;
        }
        deviceMs += static_cast<double>(ms);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["wall_ms"] = wallMs / n;
    state.counters["device_ms"] = deviceMs / n;
    state.counters["device_per_wall"] = wallMs > 0 ? deviceMs / wallMs : 0;
}

BENCHMARK_CAPTURE(ProgramChip, blank_buffers, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ProgramChip, program_1024_words, true)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
