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
        const std::string again = Utf8ToCp932(utf8);
        std::size_t in = 0, out = 0, u = 0;
        qsizetype position = 0;
        while (u < utf8.size() && in < bytes.size() && out < again.size()) {
            const std::size_t uLength = Utf8Length(static_cast<unsigned char>(utf8[u]));
            const bool undecodable = std::string_view(utf8).substr(u, 3) == kReplacement;
            const std::size_t inLength = undecodable ? 1 : CharacterLength(bytes, in);
            const std::size_t outLength = CharacterLength(again, out);
            if (undecodable || bytes.substr(in, inLength) != std::string_view(again).substr(out, outLength))
                kept->push_back({position, std::string(bytes.substr(in, inLength))});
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
    const int end = document.characterCount() - 1;
    for (const KeptBytes& k : kept) {
        if (k.position >= end) break;
        cursor.setPosition(static_cast<int>(k.position));
        cursor.setPosition(static_cast<int>(k.position) + 1, QTextCursor::KeepAnchor);
        QTextCharFormat format;
        format.setProperty(kKeptBytes, QByteArray::fromStdString(k.bytes));
        cursor.mergeCharFormat(format);
    }
    document.setUndoRedoEnabled(undo);
}

EncodedProgram EncodeProgram(const QTextDocument& document) {
    // Runs of text are encoded whole; a character that keeps its bytes is a piece of its own.
    struct Piece {
        std::string bytes;
        std::vector<std::string> unencodable;
        bool kept = false;
    };
    std::vector<Piece> pieces;
    QString pending;
    const auto flush = [&] {
        if (pending.isEmpty()) return;
        Piece piece;
        piece.bytes = Utf8ToCp932(pending.toStdString(), nullptr, &piece.unencodable);
        pieces.push_back(std::move(piece));
        pending.clear();
    };
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block != document.begin()) pending += u'\n';
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // Text typed beside such a character takes its format too: the bytes are written only
            // for the character they decode to.
            const std::string keptBytes = fragment.charFormat().property(kKeptBytes).toByteArray().toStdString();
            const QString keptCharacter = keptBytes.empty() ? QString() : QString::fromStdString(Cp932ToUtf8(keptBytes));
            for (const QChar c : fragment.text()) {
                if (keptCharacter.size() == 1 && keptCharacter[0] == c) {
                    flush();
                    pieces.push_back({keptBytes, {}, true});
                } else if (c == QChar::Nbsp) {
                    pending += u' ';  // as the plain text reads it
                } else if (c == QChar::LineSeparator) {
                    pending += u'\n';
                } else {
                    pending += c;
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
        const std::string& next = pieces[i].bytes;
        if (!piece.kept || piece.bytes.size() != 1 || next.empty() ||
            !IsLeadByte(static_cast<unsigned char>(piece.bytes[0])) ||
            !IsTrailByte(static_cast<unsigned char>(next[0])))
            continue;
        if (Cp932ToUtf8(std::string{piece.bytes[0], next[0]}).starts_with(kReplacement)) continue;
        piece.bytes.assign(1, '?');
        piece.unencodable = {std::string(kReplacement)};
    }

    EncodedProgram program;
    for (const Piece& piece : pieces) {
        program.bytes += piece.bytes;
        for (const std::string& character : piece.unencodable) {
            const QString c = QString::fromStdString(character);
            if (!program.unencodable.contains(c)) program.unencodable << c;
        }
    }
    // Kept bytes never include CR or LF (those decode alike), so only the text's breaks widen.
    program.bytes = ToCrLfLines(program.bytes);
    return program;
}

}  // namespace zorvik
