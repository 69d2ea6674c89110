// Message boxes and file dialogs behind one small interface, so that tests answer them from a
// script instead of a person. The forms never call QMessageBox or QFileDialog directly.
#pragma once

#include <QString>

class QWidget;

namespace zorvik {

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // The start-up checks' warning: error icon, one OK button.
    virtual void Warning(QWidget* parent, const QString& title, const QString& text) = 0;
    // The toolkit's standard error box for a file that cannot be read or written, or a number
    // that does not convert. The title is the application's.
    virtual void Error(QWidget* parent, const QString& text) = 0;
    // A box that tells something and asks nothing (no error: no red cross to frighten a child).
    // Scripted dialogs that do not tell it apart take it as an error box.
    virtual void Information(QWidget* parent, const QString& text) { Error(parent, text); }
    // A confirmation box with OK and Cancel; true for OK.
    virtual bool ConfirmOkCancel(QWidget* parent, const QString& text) = 0;
    // File dialogs; an empty result means the user cancelled. `initial` is a path or a pattern
    // such as "*.z10"; `filter` uses Qt's "name (*.a *.b);;..." form.
    virtual QString OpenFile(QWidget* parent, const QString& initial, const QString& filter) = 0;
    virtual QString SaveFile(QWidget* parent, const QString& initial, const QString& filter) = 0;
};

// The dialogs in use: real Qt dialogs unless a test has set its own.
Dialogs& CurrentDialogs();
// Tests install a scripted implementation; nullptr puts the real dialogs back.
void SetDialogs(Dialogs* dialogs);

}  // namespace zorvik
