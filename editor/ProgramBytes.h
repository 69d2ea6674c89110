// The program text between its Shift-JIS bytes on disk and the editor's document. A character
// whose bytes the encoder would not write back keeps them in its character's format: a byte that
// does not decode (shown as U+FFFD), and CP932's second codes for one character (NEC's row 13 and
// NEC's selection of IBM's kanji, which the encoder writes in their first codes). So a program
// opened and saved unchanged is written back byte for byte, its line ends as CR LF; a character
// that Shift-JIS cannot hold is named before the save, so the child can go back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <QString>
#include <QStringList>

class QTextDocument;

namespace zorvik {

// A character of the decoded text that goes back to the file as the bytes it came from.
struct KeptBytes {
    qsizetype position;  // in the decoded text
    std::string bytes;
};

// The file's bytes as text with "\n" breaks; `kept` gets the characters that keep their bytes,
// in order.
QString DecodeProgram(std::string_view bytes, std::vector<KeptBytes>* kept);

// Gives the document's characters the bytes they keep (positions as DecodeProgram gave them for
// the document's text). Adds no undo step.
void MarkKeptBytes(QTextDocument& document, const std::vector<KeptBytes>& kept);

struct EncodedProgram {
    std::string bytes;        // Shift-JIS, CR LF; what cannot be held is "?"
    QStringList unencodable;  // each character written as "?", once, in the order met
};
EncodedProgram EncodeProgram(const QTextDocument& document);

}  // namespace zorvik
