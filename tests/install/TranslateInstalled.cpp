// The main window over an installed program folder, offscreen: opens SOURCE through the open
// dialog and presses "ほんやく", as a child would. For install-test.sh, which runs it as a user
// who cannot write the installed folder and checks where the files went.
//
//   translate-installed INSTALLED_ZOR10 SOURCE
//
// Prints the status line, the current file and the loaded image's extent; exit status 0 when the
// translation's object file was saved and loaded, 1 when not, 3 when the start-up checks refused.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QLineEdit>

#include "app/Unit1.h"
#include "editor/Unit2.h"
#include "editor/Unit3.h"
#include "platform/PortIo.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Fonts.h"

namespace {

class AnsweringDialogs : public zorvik::Dialogs {
public:
    explicit AnsweringDialogs(QString source) : source_(std::move(source)) {}
    void Warning(QWidget*, const QString& title, const QString& text) override {
        Say("warning", title + ": " + text);
    }
    void Error(QWidget*, const QString& text) override { Say("error", text); }
    bool ConfirmOkCancel(QWidget*, const QString&) override { return true; }
    QString OpenFile(QWidget*, const QString&, const QString&) override { return source_; }
    QString SaveFile(QWidget*, const QString&, const QString&) override { return QString(); }
    int said = 0;

private:
    void Say(const char* kind, const QString& text) {
        ++said;
        std::fprintf(stderr, "%s: %s\n", kind, text.toUtf8().constData());
    }
    QString source_;
};

int refusedStatus = -1;

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: translate-installed INSTALLED_ZOR10 SOURCE\n");
        return 2;
    }
    AnsweringDialogs dialogs(QString::fromLocal8Bit(argv[2]));
    zorvik::SetDialogs(&dialogs);
    EndProcess = [](int status) { refusedStatus = status; };
    std::string error;
    std::unique_ptr<zorvik::PortIo> io = zorvik::MakePortIo("sim,clock=virtual,port=none", error);
    if (!io) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    zorvik::InstallFontSubstitutions();
    TZor10Form1 form(*io, QString::fromLocal8Bit(argv[1]));
    if (form.StartupRefused()) return 3;
    Form2 = new TForm2();
    Form3 = new TForm3();

    form.OpenDialogClick();
    form.BtnWriteClick();
    std::printf("status=%s\ncurrent=%s\nsystem_end=%d last=%d\n", form.Memo2->text().toUtf8().constData(),
                CurrentFile.toUtf8().constData(), Image.SystemEnd, Image.LastLoadedIndex);
    const bool loaded = CurrentFile.endsWith(QStringLiteral(".OBJ")) && Image.SystemEnd > 0 &&
                        Image.LastLoadedIndex > Image.SystemEnd && dialogs.said == 0;
    delete Form3;
    Form3 = nullptr;
    delete Form2;
    Form2 = nullptr;
    Link.reset();
    zorvik::SetDialogs(nullptr);
    return loaded ? 0 : 1;
}
