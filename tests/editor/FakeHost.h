// The main window as far as the editor reaches it, for the editor's tests: every value the
// editor hands over is kept for the test to look at.
#pragma once

#include <QFile>
#include <QString>

#include "editor/EditorHost.h"
#include "platform/FileLookup.h"

class FakeHost : public zorvik::EditorHost {
public:
    QString CurrentFile() const override { return currentFile; }
    void SetCurrentFile(const QString& path) override { currentFile = path; }
    QString CurrentName() const override { return currentName; }
    void SetCurrentName(const QString& name) override { currentName = name; }
    bool FileUsable(const QString& path) const override {
        return zorvik::FileUsable(QFile::encodeName(path).toStdString());
    }
    void SetMainText(const QString& text) override { mainText = text; }
    void SetOpenDialogFileName(const QString& path) override { openDialog = path; }
    QString FileFieldText() const override { return fileField; }
    void SetFileFieldText(const QString& text) override { fileField = text; }
    QString PathFieldText() const override { return pathField; }
    void SetPathFieldText(const QString& text) override { pathField = text; }
    void SetWriteCaption(const QString& caption) override { writeCaption = caption; }

    QString currentFile, currentName, mainText = QStringLiteral("main text"), openDialog, fileField, pathField,
        writeCaption = QStringLiteral("書き込み");
};
