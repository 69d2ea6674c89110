// A program's file as the editor reads and saves it: Shift-JIS with CR LF on disk, and before a
// save the questions the child answers (a name that cannot be used, characters the file cannot
// hold, another file under the name). The editor applies what these decide to its windows.
#pragma once

#include <string>
#include <vector>

#include <QString>

#include "editor/ProgramBytes.h"

class QTextDocument;
class QWidget;

namespace zorvik {

class EditorHost;

// A program file's text with "\n" breaks, and the characters that keep their bytes.
struct ProgramText {
    QString text;
    std::vector<KeptBytes> kept;
    bool utf8 = false;  // written as UTF-8 by another editor: read as such, saved as Shift-JIS
};

// On failure false and *error says why, in words for the child.
bool LoadProgramFile(const QString& path, ProgramText& program, QString* error);
// A program file's bytes as LoadProgramFile reads them.
ProgramText ReadProgramBytes(std::string bytes);
bool WriteProgramBytes(const QString& path, const std::string& bytes, QString* error);

// What a save or rename may change before it writes, put back when it writes nothing.
struct SaveState {
    QString dialogFileName, currentFile, currentName, name, pathField;
};

struct SavedProgram {
    bool written = false;
    QString name;   // the target's name without folder and extension
    QString lines;  // what was written, as text ("\n" between lines, none after the last)
};

// Saves `document` as `target` (the program's `name` in its folder) after the checks and
// questions, each shown over `parent`; a target other than `openedPath` (the file the program was
// read from, empty for a new one) that already exists is written over only when the child agrees.
// Nothing is written when a check fails or a question is declined.
SavedProgram SaveTo(QWidget* parent, const QString& name, const QString& target, const QString& openedPath,
                    const QTextDocument& document, const EditorHost& host);

}  // namespace zorvik
