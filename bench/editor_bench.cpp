// The placeholder scan runs on every change of the program text while it is not held, so its
// cost on a long program is what typing there feels like.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextEdit>

#include "editor/ProgramBytes.h"
#include "platform/ShiftJis.h"

#include "editor/Unit2.h"
#include "editor/Unit3.h"

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "bench-editor";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

// 2,000 lines: step labels every 20 lines, actions and conditions between them.
QString LongProgram(bool placeholderAtTheEnd) {
    QString text;
    for (int line = 0; line < 2000; ++line) {
        if (line % 20 == 0) {
            text += QStringLiteral("：") + QString::number(line / 20) + QStringLiteral("のだん\n");
        } else if (line % 3 == 0) {
            text += QStringLiteral("\tじかん１０で\n");
        } else {
            text += QStringLiteral("\tぜんしん       ５、５\n");
        }
    }
    if (placeholderAtTheEnd) text += QStringLiteral("\tみぎよれ       [[1-7]]\n");
    return text;
}

struct Forms {
    Forms() {
        App();
        Form2 = new TForm2;
        Form3 = new TForm3;
    }
    ~Forms() {
        delete Form3;
        delete Form2;
        Form3 = nullptr;
        Form2 = nullptr;
    }
};

void BM_ScanFindingNothing(benchmark::State& state) {
    Forms forms;
    ScanHeld = true;
    Form2->Memo1->setPlainText(LongProgram(false));
    for (auto _ : state) {
        ScanHeld = false;
        Form2->Memo1Change();
    }
    state.counters["labels"] = Form2->cbox_dan->count();
}
BENCHMARK(BM_ScanFindingNothing)->Unit(benchmark::kMicrosecond);

void BM_ScanPromptingTheLastLine(benchmark::State& state) {
    Forms forms;
    ScanHeld = true;
    Form2->Memo1->setPlainText(LongProgram(true));
    for (auto _ : state) {
        ScanHeld = false;
        Form2->Memo1->setEnabled(true);
        Form2->Memo1Change();  // selects, bolds, and opens the pad
        state.PauseTiming();
        Form3->hide();
        state.ResumeTiming();
    }
    state.counters["maximum"] = Form3->ScrollBar1->maximum();
}
BENCHMARK(BM_ScanPromptingTheLastLine)->Unit(benchmark::kMicrosecond);

// The motion picker redraws its overlay on every pointer move: copy of the base, feedback,
// command. Backing away draws the red mirror as well, the most drawing a move can take.
void BM_PickerMove(benchmark::State& state) {
    Forms forms;
    const int y = static_cast<int>(state.range(0));
    for (auto _ : state) Form2->Image1MouseMove(120, y);
    state.SetLabel(y < 75 ? "veer, one ring" : "backing away, two rings");
}
BENCHMARK(BM_PickerMove)->Arg(30)->Arg(110)->Unit(benchmark::kMicrosecond);

// Opening and saving a program: decoding with the characters that keep their bytes marked, and
// encoding the document again. The second variant has a character in a second code (row 13's
// "≒") and a stray byte on every step line, each of which keeps its bytes.
void BM_OpenAndSaveBytes(benchmark::State& state) {
    App();
    std::string bytes = zorvik::Utf8ToCp932(zorvik::ToCrLfLines(LongProgram(false).toStdString()));
    if (state.range(0)) {
        std::string marked;
        for (std::size_t at = 0, line = 0; at < bytes.size(); ++line) {
            const std::size_t end = bytes.find('\n', at);
            const std::size_t next = end == std::string::npos ? bytes.size() : end + 1;
            std::string piece = bytes.substr(at, next - at);
            if (line % 20 == 0 && piece.size() > 2) piece.insert(piece.size() - 2, "\x87\x90\xFF");
            marked += piece;
            at = next;
        }
        bytes = marked;
    }
    std::size_t kept = 0;
    for (auto _ : state) {
        std::vector<zorvik::KeptBytes> marks;
        QTextDocument document;
        document.setPlainText(zorvik::DecodeProgram(bytes, &marks));
        zorvik::MarkKeptBytes(document, marks);
        const zorvik::EncodedProgram program = zorvik::EncodeProgram(document);
        if (program.bytes != bytes) state.SkipWithError("not written back unchanged");
        kept = marks.size();
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
    state.counters["kept"] = static_cast<double>(kept);
}
BENCHMARK(BM_OpenAndSaveBytes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
