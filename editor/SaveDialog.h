// The editor's save dialog as a component that keeps its file name between uses, the way the
// main window and the translation driver address it. Showing it goes through the dialog seam.
#pragma once

#include <QString>

class QWidget;

class TSaveDialog {
public:
    explicit TSaveDialog(QWidget* owner) : owner_(owner) {}

    QString FileName;
    // The design's filter, "name|pattern".
    QString Filter = QStringLiteral("*.z10|*.z10");

    // Shows the dialog on FileName; true and FileName set to the choice, or false on cancel.
    bool Execute();

private:
    QWidget* owner_;
};
