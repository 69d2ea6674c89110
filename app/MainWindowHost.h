// The main window as its helpers see it: the editor, when it hands a program back, and the chip
// operations, while they run. Each forwards to the window's own handlers and controls.
#pragma once

#include <QObject>

#include "editor/EditorHost.h"
#include "programmer/ChipOps.h"

class TZor10Form1;

namespace zorvik::app {

// Installed as the editor's host while the window lives (a child of the window).
class MainWindowHost final : public QObject, public EditorHost {
public:
    explicit MainWindowHost(TZor10Form1& form);
    ~MainWindowHost() override;

    QString CurrentFile() const override;
    void SetCurrentFile(const QString& path) override;
    QString CurrentName() const override;
    void SetCurrentName(const QString& name) override;
    bool FileUsable(const QString& path) const override;
    void SetMainText(const QString& text) override;
    void SetOpenDialogFileName(const QString& path) override;
    QString FileFieldText() const override;
    void SetFileFieldText(const QString& text) override;
    QString PathFieldText() const override;
    void SetPathFieldText(const QString& text) override;
    void SetWriteCaption(const QString& caption) override;

private:
    TZor10Form1& form_;
};

// The main window's side of a chip operation: its mode switches, gauge and write button. The
// robot window's slices wait while it lives.
class FormChipSession final : public ChipSession {
public:
    explicit FormChipSession(TZor10Form1& form);
    ~FormChipSession() override;
    FormChipSession(const FormChipSession&) = delete;
    FormChipSession& operator=(const FormChipSession&) = delete;

    void ProgramMode() override;
    void RunMode() override;
    void GaugeStep(int j) override;
    void BlinkWriteButton() override;

private:
    TZor10Form1& form_;
};

}  // namespace zorvik::app
