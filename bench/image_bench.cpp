// Reading a full object file with each reader, and writing the 137 lines.
#include "image/ConsoleObject.h"
#include "image/ProgramImage.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>

namespace {

using namespace zorvik;

// Every word of program, configuration and data memory in use, as a save writes it.
const ConsoleBuffers& FullBuffers() {
    static const ConsoleBuffers buffers = [] {
        ConsoleBuffers b;
        SetInitialContents(b, 0x3FFF);
        std::mt19937 rng(1);
        for (int i = 0; i < 1024; ++i) b.ProgramBuffer[i] = rng() % 0x4000;
        for (auto& w : b.ConfigBuffer) w = rng() % 0x4000;
        for (auto& w : b.DataBuffer) w = rng() % 0x100;
        return b;
    }();
    return buffers;
}

const std::string& FullFile() {
    static const std::string text = FormatConsoleObject(FullBuffers(), {});
    return text;
}

std::FILE* TempFileWith(const std::string& text) {
    std::FILE* f = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), f);
    return f;
}

void BM_MainReader(benchmark::State& state) {
    ProgramImage image;
    for (auto _ : state) {
        ResetImage(image);
        std::string error;
        benchmark::DoNotOptimize(ReadMainObjectText(FullFile(), image, &error));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(FullFile().size()));
}
BENCHMARK(BM_MainReader);

void BM_ConsoleReaderFromFile(benchmark::State& state) {
    std::FILE* f = TempFileWith(FullFile());
    ConsoleBuffers buffers;
    for (auto _ : state) {
        std::rewind(f);
        PresetForLoad(buffers);
        ReadConsoleObject(f, buffers, 1024);
        benchmark::ClobberMemory();
    }
    std::fclose(f);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(FullFile().size()));
}
BENCHMARK(BM_ConsoleReaderFromFile);

void BM_ConsoleReaderFromText(benchmark::State& state) {
    ConsoleBuffers buffers;
    for (auto _ : state) {
        PresetForLoad(buffers);
        ReadConsoleObjectText(FullFile(), buffers, 1024);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(FullFile().size()));
}
BENCHMARK(BM_ConsoleReaderFromText);

void BM_ConsoleWriterToFile(benchmark::State& state) {
    std::FILE* f = std::tmpfile();
    for (auto _ : state) {
        std::rewind(f);
        benchmark::DoNotOptimize(WriteConsoleObject(f, FullBuffers(), {}));
    }
    std::fclose(f);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(FullFile().size()));
}
BENCHMARK(BM_ConsoleWriterToFile);

void BM_ConsoleWriterToText(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(FormatConsoleObject(FullBuffers(), {}));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(FullFile().size()));
}
BENCHMARK(BM_ConsoleWriterToText);

}  // namespace
