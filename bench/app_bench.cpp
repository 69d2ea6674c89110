// The main window's figures: building the window to its first paint, and LoadObj of a full
// 1024-word object file with its 512 immediate gauge repaints. Offscreen unless QT_QPA_PLATFORM
// says otherwise.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include "app/Unit1.h"
#include "platform/PortIo.h"

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "bench-app";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

// A program folder the start-up checks accept.
struct ProgramFolder {
    ProgramFolder() {
        QFile(dir.path() + "/zor10").open(QIODevice::WriteOnly);
        QFile(dir.path() + "/ZOR10V3.AWK").open(QIODevice::WriteOnly);
    }
    QString Exe() const { return dir.path() + "/zor10"; }
    QTemporaryDir dir;
};

std::unique_ptr<zorvik::PortIo> Backend() {
    std::string error;
    auto io = zorvik::MakePortIo("sim,clock=virtual,port=none", error);
    if (!io) std::fprintf(stderr, "%s\n", error.c_str());
    return io;
}

class FirstPaint : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) painted = true;
        return false;
    }
};

void BM_WindowToFirstPaint(benchmark::State& state) {
    App();
    ProgramFolder folder;
    auto io = Backend();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto form = std::make_unique<TZor10Form1>(*io, folder.Exe());
        FirstPaint probe;
        form->installEventFilter(&probe);
        form->show();
        while (!probe.painted) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        form.reset();
        Link.reset();
    }
}
BENCHMARK(BM_WindowToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LoadObjFull1024Words(benchmark::State& state) {
    App();
    ProgramFolder folder;
    auto io = Backend();
    // System code in words 0-0x7F, the marker, the child's program in the rest: every word used,
    // so all 512 visited words move SYS or MAK.
    std::string text;
    for (int a = 0; a < 1024; a += 8) {
        if (a == 0x80) text += "#\r\n";
        char line[64];
        std::snprintf(line, sizeof line, ":10%04X00", 2 * a);
        text += line;
        for (int k = 0; k < 8; ++k) text += "2830";
        text += "00\r\n";
    }
    QFile f(folder.dir.path() + "/full.OBJ");
    f.open(QIODevice::WriteOnly);
    f.write(text.data(), static_cast<qint64>(text.size()));
    f.close();

    TZor10Form1 form(*io, folder.Exe());
    form.show();
    QTest::qWaitForWindowExposed(&form);
    CurrentFile = folder.dir.path() + "/full.OBJ";
    form.Edit1->blockSignals(true);
    form.Edit1->setText("full.OBJ");
    form.Edit1->blockSignals(false);
    for (auto _ : state) form.LoadObj(CurrentFile);
    state.counters["repaints"] = 512;
    Link.reset();
}
BENCHMARK(BM_LoadObjFull1024Words)->Unit(benchmark::kMillisecond);

}  // namespace
