#include "editor/ProgramBytes.h"

#include "editor/CharacterCodes.h"

#include <QByteArray>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "platform/ShiftJis.h"

namespace zorvik {
namespace {

// Where a character keeps the bytes it came from.
constexpr int kKeptBytes = QTextFormat::UserProperty + 1;

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
bool IsTrailByte(unsigned char c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }

// The bytes of the CP932 character that decoded at `at`: a lead byte never decodes alone, and
// one that decoded took its trail byte with it.
std::size_t CharacterLength(std::string_view cp932, std::size_t at) {
    return IsLeadByte(static_cast<unsigned char>(cp932[at])) && at + 1 < cp932.size() ? 2 : 1;
}

std::size_t Utf8Length(unsigned char lead) {
    return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

// The converter's own way, for what the tables do not tell.
QString DecodeThroughConverter(std::string_view bytes, std::vector<KeptBytes>* kept) {
    const std::string utf8 = Cp932ToUtf8(bytes);
    if (kept) {
        // The file, the decoded text and the text encoded again, one character at a time: where
        // the encoder writes other bytes than the file held, the character keeps the file's.
        // Nothing does when every byte decoded and the encoder gives the file back whole.
        const std::string again = Utf8ToCp932(utf8);
        const bool whole = again == bytes && utf8.find(kReplacement) == std::string::npos;
        std::size_t in = 0, out = 0, u = 0;
        qsizetype position = 0;
        while (!whole && u < utf8.size() && in < bytes.size() && out < again.size()) {
            const std::size_t uLength = Utf8Length(static_cast<unsigned char>(utf8[u]));
            const bool undecodable = utf8.compare(u, kReplacement.size(), kReplacement) == 0;
            const std::size_t inLength = undecodable ? 1 : CharacterLength(bytes, in);
            const std::size_t outLength = CharacterLength(again, out);
            // Both lengths stay within their strings: a character of two bytes has its second.
            const bool same = inLength == outLength && bytes[in] == again[out] &&
                              (inLength == 1 || bytes[in + 1] == again[out + 1]);
            if (undecodable || !same) kept->push_back({position, std::string(bytes.substr(in, inLength))});
            // A CR LF is one break of the text.
            if (!(bytes[in] == '\r' && in + 1 < bytes.size() && bytes[in + 1] == '\n'))
                position += uLength == 4 ? 2 : 1;
            in += inLength;
            out += outLength;
            u += uLength;
        }
    }
    return QString::fromStdString(ToLfLines(utf8));
}

}  // namespace

QString DecodeProgram(std::string_view bytes, std::vector<KeptBytes>* kept) {
    if (kept) kept->clear();
    QString text;
    if (DecodeCharacters(bytes, text, kept)) return text;
    if (kept) kept->clear();
    return DecodeThroughConverter(bytes, kept);
}

void MarkKeptBytes(QTextDocument& document, const std::vector<KeptBytes>& kept) {
    if (kept.empty()) return;
    const bool undo = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false);
    QTextCursor cursor(&document);
    // One edit block: the layout follows once at its end, not after every character.
    cursor.beginEditBlock();
    const int end = document.characterCount() - 1;
    // Made anew only for other bytes than the run before: most runs keep one of a few.
    QTextCharFormat format;
    const std::string* formatBytes = nullptr;
    for (std::size_t i = 0; i < kept.size();) {
        const KeptBytes& k = kept[i];
        if (k.position >= end) break;
        // Neighbours that keep the same bytes (a run of one stray byte) take the format at once.
        std::size_t n = 1;
        while (i + n < kept.size() && kept[i + n].position == k.position + static_cast<qsizetype>(n) &&
               kept[i + n].position < end && kept[i + n].bytes == k.bytes)
            ++n;
        cursor.setPosition(static_cast<int>(k.position));
        cursor.setPosition(static_cast<int>(k.position + static_cast<qsizetype>(n)), QTextCursor::KeepAnchor);
        if (!formatBytes || *formatBytes != k.bytes) {
            format = QTextCharFormat();
            format.setProperty(kKeptBytes, QByteArray::fromStdString(k.bytes));
            formatBytes = &k.bytes;
        }
        cursor.mergeCharFormat(format);
        i += n;
    }
    cursor.endEditBlock();
    document.setUndoRedoEnabled(undo);
}

EncodedProgram EncodeProgram(const QTextDocument& document) {
    std::string bytes;
    std::vector<QString> names;  // of the characters written as "?", in the order met
    // A kept byte alone, and how many names came before it.
    struct KeptByte {
        std::size_t at;
        std::size_t namesBefore;
    };
    std::vector<KeptByte> keptBytesAlone;
    QString pending;
    const auto flush = [&] {
        EncodeCharacters(pending, bytes, names);
        pending.resize(0);  // keeps its room for the next run
    };
    // The document's text once, as it holds it and as the plain text reads it; its fragments are
    // pieces of it.
    const QString raw = document.toRawText();
    QString plain = raw;
    plain.replace(QChar::Nbsp, u' ');
    plain.replace(QChar::LineSeparator, u'\n');
    bytes.reserve(static_cast<std::size_t>(raw.size()) * 2 + 16);
    pending.reserve(raw.size());
    // What each of the document's formats keeps, looked up once for all its fragments.
    struct FormatKept {
        bool known = false;
        QByteArray bytes;
        KeptCharacter character;
    };
    const QList<QTextFormat> formats = document.allFormats();
    std::vector<FormatKept> kepts(static_cast<std::size_t>(formats.size()));
    bool first = true;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (!first) pending += u'\n';
        first = false;
        qsizetype start = block.position();
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const qsizetype length = fragment.length();
            const int index = fragment.charFormatIndex();
            const bool listed = index >= 0 && index < formats.size();
            FormatKept unlisted;
            FormatKept& format = listed ? kepts[static_cast<std::size_t>(index)] : unlisted;
            if (!format.known) {
                format.known = true;
                format.bytes = (listed ? formats[index] : fragment.charFormat()).property(kKeptBytes).toByteArray();
                format.character = DecodeCharacter(
                    std::string_view(format.bytes.constData(), static_cast<std::size_t>(format.bytes.size())));
            }
            const QByteArray& keptBytes = format.bytes;
            if (keptBytes.isEmpty()) {
                pending += QStringView(plain).mid(start, length);  // most of a program
                start += length;
                continue;
            }
            // Text typed beside such a character takes its format too: the bytes are written only
            // for the character they decode to.
            const KeptCharacter kept = format.character;
            for (qsizetype i = start; i < start + length; ++i) {
                if (!kept.single || kept.unit != raw[i].unicode()) {
                    pending += plain[i];
                    continue;
                }
                flush();
                if (keptBytes.size() == 1) keptBytesAlone.push_back({bytes.size(), names.size()});
                bytes.append(keptBytes.constData(), static_cast<std::size_t>(keptBytes.size()));
            }
            start += length;
        }
    }
    flush();

    // A lead byte kept alone did not decode with the byte after it in the file; after an edit
    // it must not make a character with what follows it now (the file would read back as
    // another text). Then it is written as "?" and named. From the end: a lead byte that became
    // "?" joins nothing before it.
    std::vector<bool> joined(keptBytesAlone.size(), false);
    for (std::size_t i = keptBytesAlone.size(); i-- > 0;) {
        const std::size_t at = keptBytesAlone[i].at;
        if (at + 1 >= bytes.size() || !IsLeadByte(static_cast<unsigned char>(bytes[at])) ||
            !IsTrailByte(static_cast<unsigned char>(bytes[at + 1])))
            continue;
        if (DecodeCharacter(std::string_view(bytes).substr(at, 2)).startsWithReplacement) continue;
        bytes[at] = '?';
        joined[i] = true;
    }

    EncodedProgram program;
    // Looked up in a set: a pasted page of text the file cannot hold names thousands.
    QSet<QString> once;
    const auto name = [&](const QString& c) {
        if (!once.contains(c)) {
            once.insert(c);
            program.unencodable << c;
        }
    };
    std::size_t named = 0;
    for (std::size_t i = 0; i < keptBytesAlone.size(); ++i) {
        if (!joined[i]) continue;
        for (; named < keptBytesAlone[i].namesBefore; ++named) name(names[named]);
        name(QString(QChar::ReplacementCharacter));
    }
    for (; named < names.size(); ++named) name(names[named]);
    program.bytes = std::move(bytes);
    return program;
}

}  // namespace zorvik
