#include "editor/ProgramBytes.h"

#include <QByteArray>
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

// The byte of a character Shift-JIS holds in one byte as its own code: ASCII, and half-width
// katakana U+FF61-U+FF9F as 0xA1-0xDF; -1 for any other.
int SingleByte(QChar c) {
    const char16_t u = c.unicode();
    if (u < 0x80) return u;
    if (u >= 0xFF61 && u <= 0xFF9F) return 0xA1 + (u - 0xFF61);
    return -1;
}

std::size_t Utf8Length(unsigned char lead) {
    return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

}  // namespace

QString DecodeProgram(std::string_view bytes, std::vector<KeptBytes>* kept) {
    const std::string utf8 = Cp932ToUtf8(bytes);
    if (kept) {
        kept->clear();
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

void MarkKeptBytes(QTextDocument& document, const std::vector<KeptBytes>& kept) {
    if (kept.empty()) return;
    const bool undo = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false);
    QTextCursor cursor(&document);
    // One edit block: the layout follows once at its end, not after every character.
    cursor.beginEditBlock();
    const int end = document.characterCount() - 1;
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
        QTextCharFormat format;
        format.setProperty(kKeptBytes, QByteArray::fromStdString(k.bytes));
        cursor.mergeCharFormat(format);
        i += n;
    }
    cursor.endEditBlock();
    document.setUndoRedoEnabled(undo);
}

EncodedProgram EncodeProgram(const QTextDocument& document) {
    // Runs of text are encoded whole, straight into the file's bytes; a character that keeps its
    // bytes is a piece of its own.
    struct Piece {
        std::size_t at;              // where its bytes begin
        std::size_t unencodableEnd;  // the end of its characters written as "?" in `which`
        bool kept;
        bool joined = false;         // a kept lead byte that would join the next piece's first byte
    };
    std::string bytes;
    std::vector<std::string> which;
    std::vector<Piece> pieces;
    QString pending;
    pieces.reserve(16);
    const auto flush = [&] {
        if (pending.isEmpty()) return;
        pieces.push_back({bytes.size(), 0, false});
        const QChar* const chars = pending.constData();
        const qsizetype n = pending.size();
        qsizetype single = 0;
        while (single < n && SingleByte(chars[single]) >= 0) ++single;
        if (single == n) {
            // The run between two kept characters often is all ASCII and half-width katakana.
            for (qsizetype i = 0; i < n; ++i) bytes += static_cast<char>(SingleByte(chars[i]));
        } else {
            const QByteArray utf8 = pending.toUtf8();
            bytes += Utf8ToCp932(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())), nullptr,
                                 &which);
        }
        pieces.back().unencodableEnd = which.size();
        pending.resize(0);  // keeps its room for the next run
    };
    // The document's text once, as it holds it and as the plain text reads it; its fragments are
    // pieces of it.
    const QString raw = document.toRawText();
    QString plain = raw;
    plain.replace(QChar::Nbsp, u' ');
    plain.replace(QChar::LineSeparator, u'\n');
    pending.reserve(raw.size());
    bool first = true;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (!first) pending += u'\n';
        first = false;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const qsizetype start = fragment.position();
            const qsizetype length = fragment.length();
            const QByteArray keptBytes = fragment.charFormat().property(kKeptBytes).toByteArray();
            if (keptBytes.isEmpty()) {
                pending += QStringView(plain).mid(start, length);  // most of a program
                continue;
            }
            // Text typed beside such a character takes its format too: the bytes are written only
            // for the character they decode to.
            const QString keptCharacter = QString::fromStdString(
                Cp932ToUtf8(std::string_view(keptBytes.constData(), static_cast<std::size_t>(keptBytes.size()))));
            for (qsizetype i = start; i < start + length; ++i) {
                if (keptCharacter.size() == 1 && keptCharacter[0] == raw[i]) {
                    flush();
                    pieces.push_back({bytes.size(), which.size(), true});
                    bytes.append(keptBytes.constData(), static_cast<std::size_t>(keptBytes.size()));
                } else {
                    pending += plain[i];
                }
            }
        }
    }
    flush();

    // A lead byte kept alone did not decode with the byte after it in the file; after an edit
    // it must not make a character with what follows it now (the file would read back as
    // another text). Then it is written as "?" and named.
    for (std::size_t i = pieces.size(); i-- > 1;) {
        Piece& piece = pieces[i - 1];
        const std::size_t next = pieces[i].at;
        if (!piece.kept || next - piece.at != 1 || next == bytes.size() ||
            !IsLeadByte(static_cast<unsigned char>(bytes[piece.at])) ||
            !IsTrailByte(static_cast<unsigned char>(bytes[next])))
            continue;
        if (Cp932ToUtf8(std::string{bytes[piece.at], bytes[next]}).starts_with(kReplacement)) continue;
        bytes[piece.at] = '?';
        piece.joined = true;
    }

    EncodedProgram program;
    const auto name = [&](const QString& c) {
        if (!program.unencodable.contains(c)) program.unencodable << c;
    };
    std::size_t named = 0;
    for (const Piece& piece : pieces) {
        if (piece.joined) name(QString::fromUtf8(kReplacement.data(), static_cast<qsizetype>(kReplacement.size())));
        for (; named < piece.unencodableEnd; ++named) name(QString::fromStdString(which[named]));
    }
    // Kept bytes never include CR or LF (those decode alike), so only the text's breaks widen.
    program.bytes = ToCrLfLines(bytes);
    return program;
}

}  // namespace zorvik
