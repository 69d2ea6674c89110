// The program text between its Shift-JIS bytes on disk and the editor's document. A byte that
// does not decode shows as U+FFFD and keeps the byte in its character's format, so a program
// opened and saved unchanged is written back byte for byte; a character that Shift-JIS cannot
// hold is named before the save, so the child can go back.
#pragma once

#include <string>
#include <string_view>

#include <QString>
#include <QStringList>

class QTextDocument;

namespace zorvik {

// The file's bytes as text with "\n" breaks; `undecodable` gets the bytes behind its U+FFFD
// characters, in order.
QString DecodeProgram(std::string_view bytes, std::string* undecodable);

// Gives the n-th U+FFFD of the document the n-th byte of `undecodable`. Adds no undo step.
void MarkUndecodable(QTextDocument& document, const std::string& undecodable);

struct EncodedProgram {
    std::string bytes;        // Shift-JIS, CR LF; what cannot be held is "?"
    QStringList unencodable;  // each character written as "?", once, in the order met
};
EncodedProgram EncodeProgram(const QTextDocument& document);

}  // namespace zorvik
