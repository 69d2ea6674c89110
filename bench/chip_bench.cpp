// The main window's chip write and translation:
// - a write of a full 1024-word image onto a blank 16F84A on the simulated writer's virtual
//   clock (host wall time against the device time the same write takes on a real board), and
//   the same image written again (one read per word);
// - the time from the translate click to the drawn gauge, with the shipped translator.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include "app/Unit1.h"
#include "app/Widgets.h"
#include "editor/Unit2.h"
#include "platform/ShiftJis.h"
#include "platform/SimPortIo.h"
#include "programmer/ChipOps.h"
#include "tests/common/SearchingSession.h"

namespace {

using namespace zorvik;

std::unique_ptr<SimPortIo> VirtualBoard() {
    sim::Options o;
    o.virtualClock = true;
    o.followRealTime = false;
    std::string error;
    auto io = MakeSimPortIo(o, error);
    if (!io) std::abort();
    return io;
}

void FullImage(std::array<std::int32_t, 1024>& words, std::array<std::int32_t, 16>& config) {
    for (int j = 0; j < 1024; ++j) words[j] = (j * 0x2F1 + 0x155) & 0x3FFF;
    config.fill(0x3FFF);
    config[7] = 0x3FF1;
}

void BM_WriteFullImage(benchmark::State& state) {
    const bool again = state.range(0) != 0;
    std::array<std::int32_t, 1024> words{};
    std::array<std::int32_t, 16> config{};
    FullImage(words, config);
    double deviceMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto io = VirtualBoard();
        WriterLink link(*io);
        test::SearchingSession session(link);
        if (again) WriteChip(link, session, words, config, 1023);
        const auto before = io->Board().GetClock().NowUs();
        state.ResumeTiming();
        if (WriteChip(link, session, words, config, 1023) != ChipOutcome::Done) std::abort();
        state.PauseTiming();
        deviceMs = (io->Board().GetClock().NowUs() - before) / 1000.0;
        state.ResumeTiming();
    }
    state.counters["device_ms"] = deviceMs;
    state.SetLabel(again ? "same image again" : "blank chip");
}
BENCHMARK(BM_WriteFullImage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

QApplication& App() {
    static int argc = 1;
    static char name[] = "bench-chip";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

// A program of `steps` named steps of a few commands each, as the editor writes it.
std::string Program(int steps) {
    std::string text = "：はじめのだん\r\n\tぜんしん       ３、３\r\n";
    for (int s = 1; s <= steps; ++s) {
        text += "：" + std::to_string(s) + "のだん\r\n";
        text += "\tみぎまわれ     ５、６\r\n\tつけ           ３\r\n";
        text += "\tまえだ：はじめのだん\r\n\tじかん２０で：おわりのだん\r\n";
    }
    text += "：おわりのだん\r\n\tとまれ\r\n";
    return Utf8ToCp932(text);
}

void BM_TranslateClickToGauge(benchmark::State& state) {
    App();
    QTemporaryDir dir;
    const QString bin = QStringLiteral(ZORVIK_BIN_DIR "/");
    QFile(dir.path() + "/zor10").open(QIODevice::WriteOnly);
    for (const char* name : {"ZOR10V3.AWK", "ZORLIB.MAK", "zor200.bsy"})
        QFile::copy(bin + name, dir.path() + "/" + name);
    const QString source = dir.path() + "/kame.z10";
    {
        QFile f(source);
        f.open(QIODevice::WriteOnly);
        const std::string text = Program(static_cast<int>(state.range(0)));
        f.write(text.data(), static_cast<qint64>(text.size()));
    }
    std::string error;
    auto io = MakePortIo("sim,clock=virtual,port=none", error);
    auto form = std::make_unique<TZor10Form1>(*io, dir.path() + "/zor10");
    Zor10Form1 = form.get();
    Form2 = new TForm2();
    form->show();
    QApplication::processEvents();
    int words = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CurrentFile = source;
        form->Edit1->setText(QStringLiteral("kame"));
        state.ResumeTiming();
        form->BtnWriteClick();  // ends when LoadObj has drawn the gauge
        state.PauseTiming();
        if (!form->Memo2->text().isEmpty()) {  // the translation must succeed
            std::fprintf(stderr, "%s\n", form->Memo1->toPlainText().toStdString().c_str());
            std::abort();
        }
        words = Image.LastLoadedIndex + 1;
        state.ResumeTiming();
    }
    state.counters["image_words"] = words;
    delete Form2;
    Form2 = nullptr;
    form.reset();
    Link.reset();
}
BENCHMARK(BM_TranslateClickToGauge)->Arg(1)->Arg(25)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
