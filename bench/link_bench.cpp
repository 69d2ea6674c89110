// A full program-and-verify of a 16F877 on the simulated writer's virtual clock: all 8K
// words, each read, loaded, programmed with the desktop program's waits and read back, then
// the whole memory read again. Prints the device time the session takes, the wall time the
// simulator needs and their ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "platform/SimPortIo.h"
#include "programmer/Protocol.h"

namespace {

using namespace zorvik;

struct Outcome {
    double deviceMs;
    std::uint64_t accesses;
    int failures;
};

// The mode switches without a window: only their line states.
struct Lines final : ChipModes {
    explicit Lines(WriterLink& l) : link(l) {}
    void ProgramMode() override { EnterProgrammingLines(link); }
    void RunMode() override { RunLines(link); }
    WriterLink& link;
};

Outcome ProgramAndVerify() {
    std::string error;
    auto io = MakeSimPortIo(std::string_view("chip=16F877,clock=virtual"), error);
    if (!io) std::abort();
    WriterLink link(*io);
    link.SetPort();
    Lines modes(link);
    auto word = [](int a) { return (a * 0x2F1 + 0x155) & 0x3FFF; };
    int failures = 0;

    ModeCycle(link, modes, 50, 50);
    for (int a = 0; a < 8192; ++a) {
        failures += ProgramVerified(link, kMainProgram, word(a)).read != word(a);
        IncrementAddress(link);
    }
    ModeCycle(link, modes, 50, 50);
    for (int a = 0; a < 8192; ++a) {
        failures += ReadProgramWord(link) != word(a);
        IncrementAddress(link);
    }
    RunLines(link);
    auto& board = io->Board();
    return {board.GetClock().NowUs() / 1000.0, board.Writes() + board.Reads(), failures};
}

void BM_ProgramAndVerify16F877(benchmark::State& state) {
    double deviceMs = 0, wallMs = 0;
    std::uint64_t accesses = 0;
    int failures = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const Outcome o = ProgramAndVerify();
        wallMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        deviceMs += o.deviceMs;
        accesses += o.accesses;
        failures += o.failures;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["device_ms"] = deviceMs / n;
    state.counters["wall_ms"] = wallMs / n;
    state.counters["device/wall"] = deviceMs / wallMs;
    state.counters["port_accesses"] = static_cast<double>(accesses) / n;
    state.counters["ns/access"] = wallMs * 1e6 / static_cast<double>(accesses);
    state.counters["failed_words"] = failures;
}
BENCHMARK(BM_ProgramAndVerify16F877)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
