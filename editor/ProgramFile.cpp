#include "editor/ProgramFile.h"

#include <cerrno>
#include <utility>

#include <QDir>
#include <QFile>
#include <QStringList>

#include "editor/EditorHost.h"
#include "platform/FileLookup.h"
#include "platform/ShiftJis.h"
#include "platform/TextFile.h"
#include "platform/WholeFile.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/FileErrors.h"
#include "platform/gui/FileNames.h"

namespace zorvik {
namespace {

std::string Native(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The characters that Shift-JIS cannot hold, as the child is told of them before the save.
QString UnencodableText(const QStringList& characters) {
    constexpr int kShown = 10;
    QStringList shown;
    for (const QString& c : characters.mid(0, kShown)) shown << QStringLiteral("「%1」").arg(c);
    if (characters.size() > kShown) shown << QStringLiteral("ほか");
    return QStringLiteral("%1 は ファイルに かけない もじです。\n"
                          "しまうと「?」に かわります。このまま しまいますか？")
        .arg(shown.join(QString()));
}

}  // namespace

bool LoadProgramFile(const QString& path, ProgramText& program, QString* error) {
    std::string bytes;
    errno = 0;
    if (!ReadFileBytes(Native(path), bytes)) {
        if (error) *error = FileErrorReason(errno ? errno : EIO);
        return false;
    }
    program = ReadProgramBytes(std::move(bytes));
    return true;
}

ProgramText ReadProgramBytes(std::string bytes) {
    ProgramText program;
    program.utf8 = LooksLikeUtf8(bytes);
    // Other editors often begin UTF-8 with a byte order mark, which is no character of the program.
    if (program.utf8 && bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
    program.text = program.utf8 ? QString::fromStdString(ToLfLines(bytes)) : DecodeProgram(bytes, &program.kept);
    return program;
}

bool WriteProgramBytes(const QString& path, const std::string& bytes, QString* error) {
    // Written beside the target and renamed over it once complete: a failed write, a full disk or
    // a crash leaves the old program whole, never half a new one.
    int code = 0;
    if (WriteWholeFile(Native(path), bytes, &code)) return true;
    if (error) *error = FileErrorReason(code);
    return false;
}

SavedProgram SaveTo(QWidget* parent, const QString& name, const QString& target, const QString& openedPath,
                    const QTextDocument& document, const EditorHost& host) {
    Dialogs& dialogs = CurrentDialogs();
    // A name is a name: with "/" it would name a folder, and the save fail with a message about
    // missing folders that the child cannot act on.
    if (name.contains(u'/')) {
        dialogs.Error(parent, QStringLiteral("なまえに「/」は つかえません。\nべつの なまえに してください。"));
        return {};
    }
    // A path with "*" is never usable: such a program could not be opened again, and the next
    // save would silently write an empty program over it.
    if (target.contains(u'*')) {
        dialogs.Error(parent, QStringLiteral("なまえに「*」は つかえません。\nべつの なまえに してください。"));
        return {};
    }
    const EncodedProgram program = EncodeProgram(document);
    if (!program.unencodable.isEmpty() && !dialogs.ConfirmOkCancel(parent, UnencodableText(program.unencodable)))
        return {};
    const bool exists = host.FileUsable(target);
    if (target != openedPath && exists &&
        !dialogs.ConfirmOkCancel(parent, QStringLiteral("おなじ名前のファイルがあります。書きかえますよ。")))
        return {};
    const QString writePath = exists ? QFile::decodeName(PathToOverwrite(Native(target)).c_str()) : target;
    QString error;
    if (!WriteProgramBytes(writePath, program.bytes, &error)) {
        dialogs.Error(parent, WriteFailedText(QDir::toNativeSeparators(writePath), error));
        return {};
    }
    // What was written, not what the editor shows: a "?" stands where a character could not go.
    QString lines = DecodeProgram(program.bytes, nullptr);
    if (lines.endsWith(u'\n')) lines.chop(1);
    return {true, NameWithoutExt(target), lines};
}

}  // namespace zorvik
