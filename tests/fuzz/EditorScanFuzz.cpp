// The editor's placeholder scan on arbitrary program files: the bytes are decoded as the editor
// decodes a file it opens, then the scan's pieces run on the text, and the editor's own scan
// runs in a real editor window (offscreen) with the number pad beside it.
//
// Beyond memory safety: the placeholder found is the first "[[" up to the first "]]" after it;
// the number pad's maximum is never negative; the step labels added are new lines that begin with
// "：", each once; full-width numbers read back as the number; and the editor's scan selects
// exactly the placeholder found, changes no character of the text, and leaves the text enabled
// only when there was nothing to fill in.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QSet>
#include <QStringList>
#include <QTextCursor>
#include <QTextEdit>

#include "editor/ProgramText.h"
#include "editor/Unit2.h"
#include "editor/Unit3.h"
#include "platform/ShiftJis.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

QStringList gInitialLabels;
QApplication* gApp = nullptr;

QString FromFullWidth(const QString& digits) {
    QString out;
    for (QChar c : digits) {
        FUZZ_CHECK(c.unicode() >= 0xFF10 && c.unicode() <= 0xFF19, "kannum wrote U+%04X",
                   c.unicode());
        out += QChar(u'0' + (c.unicode() - 0xFF10));
    }
    return out;
}

void CheckFunctions(const QString& text) {
    const zorvik::Placeholder p = zorvik::FindPlaceholder(text);
    const qsizetype open = text.indexOf(QLatin1String("[["));
    const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1String("]]"), open + 2);
    FUZZ_CHECK(p.found == (close >= 0), "found %d, first [[ at %lld, ]] at %lld", p.found,
               static_cast<long long>(open), static_cast<long long>(close));
    if (p.found) {
        FUZZ_CHECK(p.start == open && p.start + p.length == close + 2, "placeholder %d+%d",
                   p.start, p.length);
        const QString placeholder = text.mid(p.start, p.length);
        for (int current : {0, 7, 255, 1 << 30}) {
            const int maximum = zorvik::PlaceholderMaximum(placeholder, current);
            FUZZ_CHECK(maximum >= 0, "maximum %d", maximum);
            const qsizetype inner = placeholder.size() - 2;
            if (placeholder.left(inner).indexOf(u'-') < 0 && placeholder.left(inner).indexOf(u'.') < 0)
                FUZZ_CHECK(maximum == current, "maximum %d without a mark", maximum);
        }
    }

    QSet<QString> lines;
    for (const QString& line : text.split(u'\n')) lines.insert(line);
    const QStringList added = zorvik::NewStepLabels(text, gInitialLabels);
    QSet<QString> seen(gInitialLabels.begin(), gInitialLabels.end());
    for (const QString& label : added) {
        FUZZ_CHECK(label.startsWith(QChar(0xFF1A)), "label without the colon");
        FUZZ_CHECK(lines.contains(label), "label is no line of the text");
        FUZZ_CHECK(!seen.contains(label), "label twice or already known");
        seen.insert(label);
    }

    // Numbers typed into the pad come out in full-width digits and read back unchanged.
    for (const QString& line : text.left(4096).split(u'\n')) {
        const long long n = zorvik::ReadDecimal(line, -12345);
        if (n == -12345) continue;
        FUZZ_CHECK(FromFullWidth(zorvik::kannum(n)) == QString::number(n < 0 ? 0 : n),
                   "kannum(%lld)", n);
    }
}

void CheckEditorScan(const QString& input) {
    QTextEdit* memo = Form2->Memo1;
    ScanHeld = true;
    memo->setEnabled(true);
    memo->setPlainText(input);
    Form2->cbox_dan->clear();
    Form2->cbox_dan->addItems(gInitialLabels);
    Form3->ScrollBar1->setMaximum(255);
    const QString text = memo->toPlainText();  // as the text area holds it

    ScanHeld = false;
    Form2->Memo1Change();

    FUZZ_CHECK(memo->toPlainText() == text, "the scan changed the text");
    FUZZ_CHECK(ScanHeld, "ScanHeld not set after a scan");
    const zorvik::Placeholder p = zorvik::FindPlaceholder(text);
    const QTextCursor cursor = memo->textCursor();
    if (p.found) {
        FUZZ_CHECK(cursor.selectionStart() == p.start && cursor.selectionEnd() == p.start + p.length,
                   "selected %d-%d, placeholder %d+%d", cursor.selectionStart(),
                   cursor.selectionEnd(), p.start, p.length);
        FUZZ_CHECK(!memo->isEnabled(), "text left enabled with the pad open");
        FUZZ_CHECK(Form3->isVisible(), "pad not shown");
        const QScrollBar* bar = Form3->ScrollBar1;
        FUZZ_CHECK(bar->maximum() == zorvik::PlaceholderMaximum(cursor.selectedText(), 255) &&
                       bar->value() == bar->maximum() / 2,
                   "pad at %d of %d", bar->value(), bar->maximum());
    } else {
        FUZZ_CHECK(memo->isEnabled(), "text disabled with nothing to fill in");
    }

    QStringList expected = gInitialLabels;
    expected += zorvik::NewStepLabels(text, gInitialLabels);
    QStringList items;
    for (int i = 0; i < Form2->cbox_dan->count(); ++i) items += Form2->cbox_dan->itemText(i);
    FUZZ_CHECK(items == expected, "step list has %lld entries, expected %lld",
               static_cast<long long>(items.size()), static_cast<long long>(expected.size()));
    Form3->hide();
    // Showing and hiding post events; without an event loop they would pile up input by input.
    QCoreApplication::processEvents();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int qtArgc = 1;
    static char* qtArgv[] = {(*argc > 0 ? (*argv)[0] : const_cast<char*>("fuzz-editor_scan")),
                             nullptr};
    gApp = new QApplication(qtArgc, qtArgv);
    Form2 = new TForm2;
    Form3 = new TForm3;
    for (int i = 0; i < Form2->cbox_dan->count(); ++i) gInitialLabels += Form2->cbox_dan->itemText(i);
    return 0;
}

// Called by the smoke driver before main returns, while Qt is whole: torn down in the order the
// editor's own tests use. Under libFuzzer the process ends with Qt alive (its leak check is off
// for this target), since exit handlers would run after parts of Qt's teardown.
extern "C" void ZorvikFuzzCleanup() {
    delete Form3;
    delete Form2;
    Form3 = nullptr;
    Form2 = nullptr;
    delete gApp;
    gApp = nullptr;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const QString text = QString::fromStdString(zorvik::ToLfLines(zorvik::Cp932ToUtf8(bytes)));
    CheckFunctions(text);
    CheckEditorScan(text);
    return 0;
}
