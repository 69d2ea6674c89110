// The main program's write of a full 1024-word image to an erased chip (each word read, loaded,
// programmed and read back), and its read back, through the USB bit-bang backend with a
// simulated board behind a stand-in for libftdi1. Counts the synchronous transfers and the bytes
// on the pins, and prints what the write would take at 1 ms a transfer next to the waits the
// chip itself needs (the programming cycles and the settling waits, all host waits).
#include <benchmark/benchmark.h>

#include <string>

#include "platform/RecordingPortIo.h"
#include "programmer/ChipOps.h"
#include "tests/common/SearchingSession.h"
#include "tests/platform/FakeAdapters.h"

namespace {

using namespace zorvik;

void Report(benchmark::State& state, bool write) {
    std::uint64_t transfers = 0, bytes = 0, waitMs = 0;
    for (auto _ : state) {
        test::Wire wire;
        FtdiPortIo ftdi(std::make_unique<test::FakeFtdi>(wire), FtdiConfig{}, nullptr);
        RecordingPortIo rec(&ftdi);  // for the waits
        WriterLink link(rec);
        test::SearchingSession session(link);
        link.SetPort();
        rec.log.clear();
        const std::uint64_t t0 = ftdi.Transfers(), b0 = ftdi.BytesOut();
        if (write) {
            std::array<std::int32_t, 1024> words;
            for (int a = 0; a < 1024; ++a) words[a] = (a * 0x2F1 + 0x155) & 0x3FFF;
            std::array<std::int32_t, 16> config;
            config.fill(0x3FFF);
            if (WriteChip(link, session, words, config, 1023) != ChipOutcome::Done) state.SkipWithError("write failed");
        } else {
            std::vector<std::string> lines;
            ReadBackChip(link, session, lines);
        }
        transfers = ftdi.Transfers() - t0;
        bytes = ftdi.BytesOut() - b0;
        waitMs = 0;
        for (const auto& a : rec.log) waitMs += a.kind == 'S' ? a.ms : 0;
    }
    const double transferMs = static_cast<double>(transfers);  // 1 ms a transfer
    state.counters["transfers"] = static_cast<double>(transfers);
    state.counters["transfers/word"] = static_cast<double>(transfers) / 1024.0;
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["bytes/transfer"] = static_cast<double>(bytes) / static_cast<double>(transfers);
    state.counters["wait_ms"] = static_cast<double>(waitMs);
    state.counters["at_1ms_ms"] = transferMs + static_cast<double>(waitMs);
    if (write) {
        // The chip's own time: the waits it needs whatever the link (programming cycles, the
        // load-to-program pause and the mode changes), and the programming cycles alone.
        state.counters["x_chip_waits"] = (transferMs + waitMs) / static_cast<double>(waitMs);
        state.counters["x_program_cycles"] = (transferMs + waitMs) / (1024.0 * 10.0);
    }
}

void BM_UsbWrite1024(benchmark::State& state) { Report(state, true); }
void BM_UsbReadBack1024(benchmark::State& state) { Report(state, false); }
BENCHMARK(BM_UsbWrite1024)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_UsbReadBack1024)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
