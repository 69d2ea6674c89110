// The editor's own open, placeholder scan and save on arbitrary program files: each input is
// opened as the editor opens a file (the scan runs as on any opening, in a real editor window
// offscreen with the number pad beside it), saved unchanged, then edited three times, each time
// saved again. Opening a file is reading its bytes and LoadProgram, and SaveProgramFile writes the
// document's encoding and nothing else: one input in kThroughFiles (chosen by its bytes, so a
// finding replays) is written to a scratch file, opened with LoadProgramFile and saved and read
// back once through SaveProgramFile; the others check the same bytes in memory, where the files
// would only repeat the same writes at the cost of most of an input's time.
//
// Beyond memory safety: the placeholder found is the first "[[" up to the first "]]" after it;
// the number pad's maximum is never negative; the step labels added are new lines that begin with
// "：", each once; full-width numbers read back as the number; the editor's scan selects exactly
// the placeholder found, changes no character of the text, and leaves the text enabled only when
// there was nothing to fill in. An unchanged program is written back byte for byte, its lone CRs
// and LFs as CR LF, with nothing named as unencodable; after an edit (text typed beside kept
// bytes, or characters deleted so that neighbours meet) the saved file reads back as the
// document's text, with "?" exactly where the save named a character it could not hold (and the
// Shift-JIS look-alike where the converter writes one for a character).

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include <unistd.h>

#include <QApplication>
#include <QAbstractItemModel>
#include <QComboBox>
#include <QFile>
#include <QScrollBar>
#include <QSet>
#include <QStringList>
#include <QTextCursor>
#include <QTextEdit>

#include "editor/ProgramBytes.h"
#include "editor/ProgramFile.h"
#include "editor/ProgramText.h"
#include "editor/Unit2.h"
#include "editor/Unit3.h"
#include "platform/ShiftJis.h"
#include "platform/gui/Dialogs.h"
#include "platform/TextFile.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

// No box may wait for a person: the ones the editor shows are counted.
class CountingDialogs final : public zorvik::Dialogs {
public:
    void Warning(QWidget*, const QString&, const QString&) override { ++shown; }
    void Error(QWidget*, const QString&) override { ++shown; }
    void Information(QWidget*, const QString&) override { ++shown; }
    bool ConfirmOkCancel(QWidget*, const QString&) override { return true; }
    QString OpenFile(QWidget*, const QString&, const QString&) override { return {}; }
    QString SaveFile(QWidget*, const QString&, const QString&) override { return {}; }
    int shown = 0;
};
CountingDialogs gDialogs;

QStringList gInitialLabels;
QApplication* gApp = nullptr;

constexpr std::uint64_t kThroughFiles = 16;

// The offscreen platform says on every showing of the number pad that it cannot raise a window:
// thousands of lines a minute that drown what matters in the log.
QtMessageHandler gQtMessages = nullptr;
void QuietQtMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message == QLatin1String("This plugin does not support raise()")) return;
    if (gQtMessages) gQtMessages(type, context, message);
    else std::fprintf(stderr, "%s\n", qPrintable(message));
}

QString FromFullWidth(const QString& digits) {
    QString out;
    for (QChar c : digits) {
        FUZZ_CHECK(c.unicode() >= 0xFF10 && c.unicode() <= 0xFF19, "kannum wrote U+%04X",
                   c.unicode());
        out += QChar(u'0' + (c.unicode() - 0xFF10));
    }
    return out;
}

// Returns the step labels the text adds.
QStringList CheckFunctions(const QString& text) {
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

    const QStringList added = zorvik::NewStepLabels(text, gInitialLabels);
    // The lines a label can be: those that begin as one.
    QSet<QStringView> lines;
    if (!added.isEmpty())
        for (QStringView line : QStringView(text).tokenize(u'\n'))
            if (line.startsWith(QChar(0xFF1A))) lines.insert(line);
    QSet<QString> seen(gInitialLabels.begin(), gInitialLabels.end());
    for (const QString& label : added) {
        FUZZ_CHECK(label.startsWith(QChar(0xFF1A)), "label without the colon");
        FUZZ_CHECK(lines.contains(QStringView(label)), "label is no line of the text");
        FUZZ_CHECK(!seen.contains(label), "label twice or already known");
        seen.insert(label);
    }

    // Numbers typed into the pad come out in full-width digits and read back unchanged.
    for (QStringView line : QStringView(text).left(4096).tokenize(u'\n')) {
        const long long n = zorvik::ReadDecimal(line, -12345);
        if (n == -12345) continue;
        FUZZ_CHECK(FromFullWidth(zorvik::kannum(n)) == QString::number(n < 0 ? 0 : n),
                   "kannum(%lld)", n);
    }
    return added;
}

// The scratch folder and its two files, made once; removed when the process ends. Plain arrays:
// nothing of theirs is torn down before the exit handler runs.
struct Scratch {
    char dir[4096], in[4096 + 8], out[4096 + 8];
};
Scratch gScratch;

const Scratch& ScratchFiles() {
    if (gScratch.dir[0]) return gScratch;
    const char* base = FuzzScratchBase();
    std::snprintf(gScratch.dir, sizeof gScratch.dir, "%s/zorvik-fuzz-editor-XXXXXX", base);
    FUZZ_CHECK(mkdtemp(gScratch.dir) != nullptr, "no scratch folder in %s", base);
    std::snprintf(gScratch.in, sizeof gScratch.in, "%s/in.z10", gScratch.dir);
    std::snprintf(gScratch.out, sizeof gScratch.out, "%s/out.z10", gScratch.dir);
    std::atexit([] {
        std::remove(gScratch.in);
        std::remove(gScratch.out);
        rmdir(gScratch.dir);
    });
    return gScratch;
}

// The input as the save promises to write it back unchanged: a CR or LF alone becomes CR LF.
std::string WithCrLfLineEnds(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            out += "\r\n";
            ++i;
        } else if (bytes[i] == '\r' || bytes[i] == '\n') {
            out += "\r\n";
        } else {
            out += bytes[i];
        }
    }
    return out;
}

// Saves with the editor's own save and returns what it wrote, checked against what the
// document's encoding gives.
std::string Save(const zorvik::EncodedProgram& program) {
    QString error;
    const QString out = QFile::decodeName(ScratchFiles().out);
    FUZZ_CHECK(Form2->SaveProgramFile(out, &error), "save failed: %s", qPrintable(error));
    std::string saved;
    FUZZ_CHECK(zorvik::ReadFileBytes(ScratchFiles().out, saved), "saved file unreadable");
    FUZZ_CHECK(saved == program.bytes, "saved %zu bytes, the encoding has %zu", saved.size(),
               program.bytes.size());
    return saved;
}

// Opens the input as the editor opens a file, and checks the scan that the opening ran.
// `program` is what ReadProgramBytes gives for the bytes, `decoded` what DecodeProgram gives and
// `decodedLabels` the step labels that adds. Returns the text the editor shows.
QString CheckOpenAndScan(std::string_view bytes, const zorvik::ProgramText& program, const QString& decoded,
                         const QStringList& decodedLabels, bool throughFile) {
    const bool utf8 = program.utf8;
    QTextEdit* memo = Form2->Memo1;
    memo->setEnabled(true);
    // A scan only ever adds step labels: the list is put back when one did.
    if (Form2->cbox_dan->count() > gInitialLabels.size())
        Form2->cbox_dan->model()->removeRows(static_cast<int>(gInitialLabels.size()),
                                             Form2->cbox_dan->count() - static_cast<int>(gInitialLabels.size()));
    Form3->ScrollBar1->setMaximum(255);
    ScanHeld = false;
    QString error;
    gDialogs.shown = 0;
    if (throughFile) {
        std::FILE* f = std::fopen(ScratchFiles().in, "wb");
        FUZZ_CHECK(f != nullptr, "cannot write the scratch file");
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        FUZZ_CHECK(Form2->LoadProgramFile(QFile::decodeName(ScratchFiles().in), &error),
                   "open failed: %s", qPrintable(error));
    } else {
        Form2->LoadProgram(program);
    }

    // A program another editor saved as UTF-8 is read as UTF-8 (its byte order mark dropped), and
    // the child is told once that the save writes Shift-JIS.
    FUZZ_CHECK(gDialogs.shown == (utf8 ? 1 : 0), "%d boxes for a %s program", gDialogs.shown,
               utf8 ? "UTF-8" : "Shift-JIS");
    std::string_view plain = bytes;
    if (utf8 && plain.substr(0, 3) == "\xEF\xBB\xBF") plain.remove_prefix(3);
    const QString text = utf8 ? QString::fromStdString(zorvik::ToLfLines(plain)) : decoded;
    // Held as it is, its breaks as the document's paragraph separators: the plain text would show
    // a no-break space as a space and a line separator as a break, as the save writes them.
    QString held = text;
    held.replace(u'\n', QChar::ParagraphSeparator);
    FUZZ_CHECK(memo->document()->toRawText() == held, "the text area holds another text than the file's");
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
        FUZZ_CHECK(cursor.position() == text.size(), "caret at %d of %lld", cursor.position(),
                   static_cast<long long>(text.size()));
    }

    // The scan reads the plain text, where a UTF-8 program's no-break space is a space.
    const QString shown = memo->toPlainText();
    QStringList expected = gInitialLabels;
    expected += !utf8 && shown == decoded ? decodedLabels : zorvik::NewStepLabels(shown, gInitialLabels);
    QStringList items;
    for (int i = 0; i < Form2->cbox_dan->count(); ++i) items += Form2->cbox_dan->itemText(i);
    FUZZ_CHECK(items == expected, "step list has %lld entries, expected %lld",
               static_cast<long long>(items.size()), static_cast<long long>(expected.size()));
    Form3->hide();
    // Showing and hiding post events; without an event loop they would pile up input by input.
    QCoreApplication::processEvents();
    return text;
}

void CheckUnchangedSave(std::string_view bytes, bool throughFile) {
    const zorvik::EncodedProgram program = zorvik::EncodeProgram(*Form2->Memo1->document());
    FUZZ_CHECK(program.unencodable.isEmpty(), "an unchanged program names %lld characters",
               static_cast<long long>(program.unencodable.size()));
    const std::string saved = throughFile ? Save(program) : program.bytes;
    const std::string promised = WithCrLfLineEnds(bytes);
    if (saved != promised) {
        std::size_t at = 0;
        while (at < saved.size() && at < promised.size() && saved[at] == promised[at]) ++at;
        FUZZ_CHECK(false, "unchanged save differs from byte %zu on", at);
    }
}

// Edits as a child would make them, where kept bytes meet other text: typing (the typed text
// takes the format of the character before it) or deleting between two characters.
// `text` is the document's text before the edit.
void Edit(std::uint64_t choice, const QString& text) {
    static const char16_t* const kTyped[] = {
        u"@", u"A", u"\uFF71", u"\u3042", u"\u20AC", u"\U0001F600", u"\u00A0", u"\u2028",
        u"\uFFFD", u"\u2252", u"\u7E8A", u"\t", u"\n", u"?",
    };
    QTextDocument* document = Form2->Memo1->document();
    // The places, in order: the start, the end, and mostly beside a character that is not ASCII,
    // where kept bytes are, but never inside a pair of surrogates, where no caret goes. Counted,
    // then the chosen one found again, rather than listed for every input.
    const QChar* const chars = text.constData();
    const int size = static_cast<int>(text.size());
    const auto place = [&](int i) { return i == size || !chars[i].isLowSurrogate(); };
    const auto walk = [&](auto&& visit) {
        if (visit(0) || visit(size)) return;
        for (int i = 0; i < size; ++i) {
            if (chars[i].unicode() < 0x80) continue;
            if (place(i) && visit(i)) return;
            if (place(i + 1) && visit(i + 1)) return;
        }
    };
    std::uint64_t count = 0;
    walk([&](int) { ++count; return false; });
    std::uint64_t left = choice % count;
    int at = 0;
    walk([&](int i) {
        at = i;
        return left-- == 0;
    });
    choice /= count;
    QTextCursor cursor(document);
    cursor.setPosition(at);
    if (choice % 3 == 0 && at < text.size()) {
        cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor,
                            1 + static_cast<int>(choice / 3 % 2));
        cursor.removeSelectedText();
    } else {
        cursor.insertText(QString::fromUtf16(kTyped[choice / 3 % std::size(kTyped)]));
    }
}

// True when the converter writes both characters in the same bytes, holding each.
bool WrittenAlike(const QString& shown, const QString& readBack) {
    int unencodable = 0;
    const std::string bytes = zorvik::Utf8ToCp932(shown.toStdString(), &unencodable);
    if (unencodable) return false;
    const std::string back = zorvik::Utf8ToCp932(readBack.toStdString(), &unencodable);
    return !unencodable && bytes == back;
}

// The saved file reads back as the document's text, with "?" exactly where a character was named
// and look-alikes where the converter writes one.
// Returns that text.
QString CheckEditedSave(bool throughFile) {
    const zorvik::EncodedProgram program = zorvik::EncodeProgram(*Form2->Memo1->document());
    const std::string saved = throughFile ? Save(program) : program.bytes;
    QString text = Form2->Memo1->toPlainText();
    const QString readBack = zorvik::DecodeProgram(saved, nullptr);
    // Most edited programs read back unchanged.
    if (readBack == text) {
        FUZZ_CHECK(program.unencodable.isEmpty(), "%lld characters named, none written as \"?\"",
                   static_cast<long long>(program.unencodable.size()));
        return text;
    }
    const QList<uint> shown = text.toUcs4();
    const QList<uint> back = readBack.toUcs4();
    FUZZ_CHECK(shown.size() == back.size(), "%lld characters shown, %lld read back",
               static_cast<long long>(shown.size()), static_cast<long long>(back.size()));
    QSet<QString> named(program.unencodable.begin(), program.unencodable.end());
    QSet<QString> met;
    const uint* const a = shown.constData();
    const uint* const b = back.constData();
    const std::size_t n = static_cast<std::size_t>(shown.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] == b[i]) continue;
        const char32_t c = a[i];
        const QString character = QString::fromUcs4(&c, 1);
        if (b[i] == u'?' && named.contains(character)) {
            met.insert(character);
            continue;
        }
        // The converter writes some characters as their Shift-JIS look-alike (U+00A2 as U+FFE0,
        // U+00A5 as the yen sign at 0x5C, U+301C as U+FF5E), which reads back as that: then both
        // are written in the same bytes, and neither is named.
        const char32_t r = b[i];
        FUZZ_CHECK(WrittenAlike(character, QString::fromUcs4(&r, 1)), "U+%04X shown reads back as U+%04X", a[i], b[i]);
    }
    FUZZ_CHECK(met == named, "%lld characters named, %lld written as \"?\"",
               static_cast<long long>(named.size()), static_cast<long long>(met.size()));
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int qtArgc = 1;
    static char* qtArgv[] = {(*argc > 0 ? (*argv)[0] : const_cast<char*>("fuzz-editor_scan")),
                             nullptr};
    gApp = new QApplication(qtArgc, qtArgv);
    gQtMessages = qInstallMessageHandler(QuietQtMessages);
    zorvik::SetDialogs(&gDialogs);
    Form2 = new TForm2;
    Form3 = new TForm3;
    for (int i = 0; i < Form2->cbox_dan->count(); ++i) gInitialLabels += Form2->cbox_dan->itemText(i);
    return 0;
}

// Called by the smoke driver before main returns, while Qt is whole: torn down in the order the
// editor's own tests use. Under libFuzzer the process ends with Qt alive (its leak check is off
// for this target), since exit handlers would run after parts of Qt's teardown.
extern "C" void ZorvikFuzzCleanup() {
    zorvik::SetDialogs(nullptr);
    delete Form3;
    delete Form2;
    Form3 = nullptr;
    Form2 = nullptr;
    delete gApp;
    gApp = nullptr;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // Read once, as the editor reads a file; a UTF-8 program's bytes are still scanned as Shift-JIS.
    const zorvik::ProgramText program = zorvik::ReadProgramBytes(std::string(bytes));
    const bool utf8 = program.utf8;
    const QString decoded = utf8 ? zorvik::DecodeProgram(bytes, nullptr) : program.text;
    // The edits and the way through the files follow from the input, so a finding replays.
    std::uint64_t hash = 1469598103934665603ull;
    for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    const bool throughFiles = (hash >> 32) % kThroughFiles == 0;
    const QStringList labels = CheckFunctions(decoded);
    QString text = CheckOpenAndScan(bytes, program, decoded, labels, throughFiles);
    // Only a Shift-JIS program goes back byte for byte; a UTF-8 one is saved as Shift-JIS.
    if (!utf8) CheckUnchangedSave(bytes, throughFiles);
    bool throughFile = throughFiles && utf8;
    for (int edit = 0; edit < 3; ++edit) {
        Edit(hash, text);
        text = CheckEditedSave(throughFile);
        throughFile = false;
        hash = hash * 6364136223846793005ull + 1442695040888963407ull;
    }
    return 0;
}
