// Program files between their bytes and the editor's document: what an unchanged save writes
// back, and what the bytes a character kept become once text around it was edited.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QSet>
#include <QTextCursor>
#include <QTextDocument>

#include "editor/ProgramBytes.h"
#include "platform/ShiftJis.h"

using namespace zorvik;

namespace {

void Open(QTextDocument& document, const std::string& bytes) {
    std::vector<KeptBytes> kept;
    document.setPlainText(DecodeProgram(bytes, &kept));
    MarkKeptBytes(document, kept);
}

std::string Hex(const std::string& bytes) {
    std::string out;
    for (const unsigned char c : bytes) out += "0123456789ABCDEF"[c >> 4], out += "0123456789ABCDEF"[c & 15], out += ' ';
    return out;
}

}  // namespace

// CP932 has second codes for some characters, which the encoder writes in the first: NEC's row
// 13 (≒ ≡ ∵ and the Roman numerals, also in IBM's kanji), NEC's selection of IBM's kanji (纊,
// ￢). Those, and bytes that do not decode, go back as they were.
TEST(ProgramBytes, AnUnchangedProgramIsWrittenBackByteForByte) {
    const std::string cases[] = {
        "\x87\x90\x87\x91\x87\x9A\r\n\x81\xE0\r\n",          // ≒ ≡ ∵ from row 13, ≒ in its first code
        "\x81\x46\xED\x40\xEE\xF9\xFA\x54\x81\xCA\r\n",      // 纊 ￢ in NEC's codes beside IBM's
        "\x87\x54\xFA\x4A\xEE\xEF",                          // Ⅰ in row 13 and in IBM's; ⅰ in NEC's
        "\x85\x40\x82\r\n\xFF\x87\x90\x81",                  // stray bytes beside a second code
        "\x81\x46\x82\xCD\x82\xB6\x82\xDF\x82\xCC\x82\xBE\x82\xF1\r\n\t\x82\xDC\x82\xA6\x82\xBE",
        "\xFF\xFF\xFF\xB1\xDF\xA1z\xFE\xFE\x87\x90\x87\x90\xFF",  // runs of one stray byte, ｱﾟ｡ between
    };
    for (const std::string& bytes : cases) {
        QTextDocument document;
        Open(document, bytes);
        const EncodedProgram program = EncodeProgram(document);
        EXPECT_EQ(Hex(program.bytes), Hex(bytes));
        EXPECT_TRUE(program.unencodable.isEmpty()) << Hex(bytes);
    }
    QTextDocument document;
    Open(document, "\x87\x90\xED\x40");
    EXPECT_EQ(document.toPlainText(), QStringLiteral("≒纊"));
}

// Text typed beside a character that keeps its bytes takes its format, but not its bytes; a lead
// byte that did not decode is written as "?" (and named) once it would make a character with
// what follows it now, so the file reads back as the text shown.
TEST(ProgramBytes, EditsBesideKeptBytes) {
    const struct {
        const char* file;
        int at, erase;
        const char16_t* typed;
        const char* saved;
        bool replaced;
    } cases[] = {
        {"\x87\x90", 1, 0, u"x", "\x87\x90x", false},
        {"\x81\r\n@", 1, 1, u"", "?@", true},           // the line break taken away: 81 40 is "　"
        {"\x81\r\n\t", 1, 1, u"", "\x81\t", false},     // a tab is no trail byte
        {"\x81", 1, 0, u"A", "?A", true},               // 81 41 is "、"
        {"\x81", 1, 0, u"\t", "\x81\t", false},
        {"\xFF", 1, 0, u"A", "\xFF" "A", false},        // no lead byte: nothing to join
        {"\x81\x81", 0, 0, u"", "\x81\x81", false},     // "＝", decoded whole
        {"\x81\xFF\x81", 1, 1, u"", "?\x81", true},     // two stray bytes meet: 81 81 is "＝"
        {"\xFF\xFF\xFF", 1, 1, u"\uFF71", "\xFF\xB1\xFF", false},  // ｱ typed inside a run of them
        {"\x81\x81\x81", 1, 1, u"\uFF71", "\x81\x81\xB1", false},  // "＝" and a stray byte, typed over
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Hex(c.file));
        QTextDocument document;
        Open(document, c.file);
        QTextCursor cursor(&document);
        cursor.setPosition(c.at);
        cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor, c.erase);
        cursor.insertText(QString::fromUtf16(c.typed));
        const EncodedProgram program = EncodeProgram(document);
        EXPECT_EQ(Hex(program.bytes), Hex(c.saved));
        EXPECT_EQ(program.unencodable, c.replaced ? QStringList{QString(QChar::ReplacementCharacter)} : QStringList{});
    }
}

// The editor converts character by character from tables of the converter's answers: every byte
// and pair of bytes opens and saves back as itself, reads as the converter reads it, and every
// character saves as the converter writes it, with the same characters named.
TEST(ProgramBytes, CharactersConvertAsTheConverterDoes) {
    std::string lines;  // every byte and pair without a line end, a line each
    for (int first = 0; first < 256; ++first) {
        for (int second = -1; second < 256; ++second) {
            std::string bytes(1, static_cast<char>(first));
            if (second >= 0) bytes += static_cast<char>(second);
            if (DecodeProgram(bytes, nullptr) != QString::fromStdString(ToLfLines(Cp932ToUtf8(bytes))))
                ADD_FAILURE() << "read " << Hex(bytes);
            if (bytes.find_first_of("\r\n") == std::string::npos) lines += bytes + "\r\n";
        }
    }
    {
        QTextDocument document;
        Open(document, lines);
        const EncodedProgram program = EncodeProgram(document);
        EXPECT_TRUE(program.bytes == lines);
        EXPECT_TRUE(program.unencodable.isEmpty());
    }

    QString text = QStringLiteral("a\r\nb\rc\n\n");
    for (char32_t u = 0x80; u < 0x10000; ++u)
        if (u < 0xD800 || u >= 0xE000) text += QChar(static_cast<char16_t>(u));
    text += QStringLiteral("\U0001F600x\n");
    text += QChar(0xD800);  // alone, then one before a pair
    text += QStringLiteral("\U0001F600");
    text += QChar(0xDC00);
    QTextDocument document;
    document.setPlainText(text);
    const EncodedProgram program = EncodeProgram(document);
    std::vector<std::string> which;
    const QByteArray utf8 = document.toPlainText().toUtf8();
    EXPECT_EQ(program.bytes, ToCrLfLines(Utf8ToCp932(utf8.toStdString(), nullptr, &which)));
    QStringList named;
    QSet<QString> once;
    for (const std::string& c : which) {
        const QString character = QString::fromStdString(c);
        if (!once.contains(character)) named << character, once.insert(character);
    }
    EXPECT_EQ(program.unencodable, named);
}
