// What the editor needs of the main window when it hands a program over, kept abstract so that
// the editor does not depend on the main window. The main window installs its own; until then a
// host that remembers nothing and changes nothing is in place.
#pragma once

#include <QString>

namespace zorvik {

class EditorHost {
public:
    virtual ~EditorHost() = default;

    // The main window's current file: full path, and its name without folder and extension.
    virtual QString CurrentFile() const = 0;
    virtual void SetCurrentFile(const QString& path) = 0;
    virtual QString CurrentName() const = 0;
    virtual void SetCurrentName(const QString& name) = 0;
    // True when `path` names an existing file and holds no "*".
    virtual bool FileUsable(const QString& path) const = 0;

    // The main text area gets these lines ("\n" between them).
    virtual void SetMainText(const QString& text) = 0;
    // The main window's open dialog's file name.
    virtual void SetOpenDialogFileName(const QString& path) = 0;
    // The main window's file field; setting it runs its change handler.
    virtual QString FileFieldText() const = 0;
    virtual void SetFileFieldText(const QString& text) = 0;
    // The main window's path field.
    virtual QString PathFieldText() const = 0;
    virtual void SetPathFieldText(const QString& text) = 0;
    // The caption of the translate/write button.
    virtual void SetWriteCaption(const QString& caption) = 0;
};

// The host in use; never null.
EditorHost& CurrentEditorHost();
// The main window installs itself; nullptr puts the null host back.
void SetEditorHost(EditorHost* host);

}  // namespace zorvik
