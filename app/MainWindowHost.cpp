#include "app/MainWindowHost.h"

#include <QLineEdit>
#include <QToolButton>

#include "app/RobotWindow.h"
#include "app/Unit1.h"
#include "app/Widgets.h"

namespace zorvik::app {

MainWindowHost::MainWindowHost(TZor10Form1& form) : QObject(&form), form_(form) { SetEditorHost(this); }

MainWindowHost::~MainWindowHost() {
    if (&CurrentEditorHost() == this) SetEditorHost(nullptr);
}

QString MainWindowHost::CurrentFile() const { return ::CurrentFile; }
void MainWindowHost::SetCurrentFile(const QString& path) { ::CurrentFile = path; }
QString MainWindowHost::CurrentName() const { return ::CurrentName; }
void MainWindowHost::SetCurrentName(const QString& name) { ::CurrentName = name; }
bool MainWindowHost::FileUsable(const QString& path) const { return ::FileUsable(path); }
void MainWindowHost::SetMainText(const QString& text) {
    form_.Memo1->setPlainText(text);
    // The program just saved is no longer the one the status line spoke of ("エラーがあります").
    form_.Memo2->clear();
}
void MainWindowHost::SetOpenDialogFileName(const QString& path) { form_.OpenDialog1.FileName = path; }
QString MainWindowHost::FileFieldText() const { return form_.Edit1->text(); }
void MainWindowHost::SetFileFieldText(const QString& text) { form_.Edit1->setText(text); }
QString MainWindowHost::PathFieldText() const { return form_.Edit2->text(); }
void MainWindowHost::SetPathFieldText(const QString& text) { form_.Edit2->setText(text); }
void MainWindowHost::SetWriteCaption(const QString& caption) { form_.BtnWrite->setText(caption); }

FormChipSession::FormChipSession(TZor10Form1& form) : form_(form) {
    if (form_.RobotForm) form_.RobotForm->Suspend(true);
}

FormChipSession::~FormChipSession() {
    if (form_.RobotForm) form_.RobotForm->Suspend(false);
}

void FormChipSession::ProgramMode() { form_.ProgramMode(); }
void FormChipSession::RunMode() { form_.RunMode(); }
void FormChipSession::GaugeStep(int j) { form_.GaugeStep(j); }

void FormChipSession::BlinkWriteButton() {
    QToolButton* button = form_.BtnWrite;
    button->setHidden(!button->isHidden());
    // Drawn now: no window message is handled until the write ends.
    if (button->isHidden()) {
        form_.repaint(button->geometry());
    } else {
        button->repaint();
    }
}

}  // namespace zorvik::app
