#include "editor/ProgramBytes.h"

#include <vector>

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "platform/ShiftJis.h"

namespace zorvik {
namespace {

// Where a replacement character keeps the byte it stands for.
constexpr int kUndecodableByte = QTextFormat::UserProperty + 1;

}  // namespace

QString DecodeProgram(std::string_view bytes, std::string* undecodable) {
    return QString::fromStdString(ToLfLines(Cp932ToUtf8(bytes, undecodable)));
}

void MarkUndecodable(QTextDocument& document, const std::string& undecodable) {
    if (undecodable.empty()) return;
    const bool undo = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false);
    QTextCursor cursor(&document);
    std::size_t next = 0;
    for (QTextCursor found = document.find(QString(QChar::ReplacementCharacter));
         !found.isNull() && next < undecodable.size();
         found = document.find(QString(QChar::ReplacementCharacter), found)) {
        QTextCharFormat format;
        format.setProperty(kUndecodableByte, static_cast<int>(static_cast<unsigned char>(undecodable[next++])));
        found.mergeCharFormat(format);
    }
    document.setUndoRedoEnabled(undo);
}

EncodedProgram EncodeProgram(const QTextDocument& document) {
    EncodedProgram program;
    QString pending;
    const auto flush = [&] {
        if (pending.isEmpty()) return;
        std::vector<std::string> which;
        program.bytes += Utf8ToCp932(pending.toStdString(), nullptr, &which);
        for (const std::string& character : which) {
            const QString c = QString::fromStdString(character);
            if (!program.unencodable.contains(c)) program.unencodable << c;
        }
        pending.clear();
    };
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block != document.begin()) pending += u'\n';
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QVariant raw = fragment.charFormat().property(kUndecodableByte);
            for (const QChar c : fragment.text()) {
                if (c == QChar::ReplacementCharacter && raw.isValid()) {
                    flush();
                    program.bytes += static_cast<char>(raw.toInt());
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
    // Raw bytes never include CR or LF (those decode), so only the text's breaks are widened.
    program.bytes = ToCrLfLines(program.bytes);
    return program;
}

}  // namespace zorvik
