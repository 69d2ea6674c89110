#include "platform/gui/Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace zorvik {
namespace {

class QtDialogs final : public Dialogs {
public:
    void Warning(QWidget* parent, const QString& title, const QString& text) override {
        QMessageBox::critical(parent, title, text, QMessageBox::Ok);
    }
    void Error(QWidget* parent, const QString& text) override {
        QMessageBox::critical(parent, QApplication::applicationName(), text, QMessageBox::Ok);
    }
    void Information(QWidget* parent, const QString& text) override {
        QMessageBox::information(parent, QApplication::applicationName(), text, QMessageBox::Ok);
    }
    bool ConfirmOkCancel(QWidget* parent, const QString& text) override {
        return QMessageBox::question(parent, QApplication::applicationName(), text,
                                     QMessageBox::Ok | QMessageBox::Cancel,
                                     QMessageBox::Ok) == QMessageBox::Ok;
    }
    QString OpenFile(QWidget* parent, const QString& initial, const QString& filter) override {
        return QFileDialog::getOpenFileName(parent, QString(), initial, filter);
    }
    QString SaveFile(QWidget* parent, const QString& initial, const QString& filter) override {
        // The overwrite question belongs to the editor's own save rules.
        return QFileDialog::getSaveFileName(parent, QString(), initial, filter, nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    }
};

Dialogs* g_override = nullptr;

}  // namespace

Dialogs& CurrentDialogs() {
    static QtDialogs real;
    return g_override ? *g_override : real;
}

void SetDialogs(Dialogs* dialogs) { g_override = dialogs; }

}  // namespace zorvik
