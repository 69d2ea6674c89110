// The reference translator, run as the main program runs it (gawk started in a program
// directory).  Figures: the time for a 500-line program, the time for the largest program of the
// same mix that still fits the chip, and the share of the 1024 words the system code takes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "tests/translator/TranslatorHarness.h"

namespace {

using zorvik::testing::LoadObject;
using zorvik::testing::ProgramDir;
using zorvik::testing::ProgramFile;
using zorvik::testing::Translation;

// A program of the usual mix: each step a label, two actions, three conditions and a blank line.
std::string Program(int lines) {
  static const char* body[] = {"\tぜんしん       ７、５", "\tつけ           ３", "\tまえだ：はじめのだん",
                               "\tじかん２０で：おわりのだん", "\tにゅうりょくＸＸ1Xで：おわりのだん", ""};
  std::string text = "：はじめのだん\n";
  int n = 1, step = 0;
  while (n < lines - 1) {
    for (const char* b : body) {
      if (n >= lines - 1) break;
      text += std::string(b) + "\n";
      ++n;
    }
    if (n >= lines - 1) break;
    text += "：" + std::to_string(++step) + "のだん\n";
    ++n;
  }
  return text + "：おわりのだん\n";
}

void Translate(benchmark::State& state, const std::string& program, bool mustFit) {
  ProgramDir dir;
  std::string bytes = ProgramFile(program);
  int exitCode = 0;
  for (auto _ : state) exitCode = dir.TranslateBytes(bytes).ExitCode;
  if (mustFit && exitCode != 0) throw std::runtime_error("benchmark program does not translate");
  state.counters["lines"] = static_cast<double>(std::count(program.begin(), program.end(), '\n'));
  state.counters["fits"] = exitCode == 0;
}

void BM_Translate500Lines(benchmark::State& state) { Translate(state, Program(500), false); }

// The longest program of the same mix that translates.
void BM_TranslateLargestFitting(benchmark::State& state) {
  ProgramDir dir;
  int lo = 2, hi = 500;
  while (lo < hi) {
    int mid = (lo + hi + 1) / 2;
    if (dir.Translate(Program(mid)).ExitCode == 0) lo = mid; else hi = mid - 1;
  }
  Translate(state, Program(lo), true);
}

void BM_SystemShare(benchmark::State& state) {
  ProgramDir dir;
  Translation t;
  for (auto _ : state) t = dir.Translate("：はじめのだん\n");
  int systemWords = LoadObject(t.ObjectLines).SystemEnd;
  state.counters["sys_words"] = systemWords;
  state.counters["sys_percent"] = 100.0 * systemWords / 1024;
  state.counters["table_words_free"] = 1024 - systemWords - 3;
}

BENCHMARK(BM_Translate500Lines)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_TranslateLargestFitting)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_SystemShare)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
