// zor10: the desktop program. Takes no arguments.
#include <cstdio>
#include <string>

#include <QApplication>

#include "app/Unit1.h"
#include "editor/Unit2.h"
#include "editor/Unit3.h"
#include "platform/PortIo.h"
#include "platform/gui/Fonts.h"
#include "platform/gui/Look.h"
#include "platform/gui/SingleInstance.h"
#include "platform/gui/StaleInput.h"

namespace {
// Named as the design named its window class and its mutex.
const QString kWindowClass = QStringLiteral("TZor10Form1");
const QString kMutexName = QStringLiteral("Zorvikライター.lock");
}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);

    // A running copy is asked forward before the lock is tested, so it comes forward even though
    // this copy then ends, with nothing created.
    zorvik::AskRunningCopyForward(kWindowClass);
    if (!zorvik::AcquireInstanceLock(kMutexName)) return 0;

    std::string error;
    if (!zorvik::InitPortIoFromEnvironment(error)) {
        std::fprintf(stderr, "zor10: %s\n", error.c_str());
        return 2;
    }
    zorvik::InstanceServer server(kWindowClass, [] {
        if (Zor10Form1) Zor10Form1->BringForward();
    });

    zorvik::InstallFontSubstitutions();
    zorvik::InstallJapaneseTranslations(app);
    zorvik::UseDesignLook(app);
    zorvik::InstallStaleInputFilter(app);
    Zor10Form1 = new TZor10Form1();
    if (Zor10Form1->StartupRefused()) return 0;
    // A window of the main window's: a window manager keeps it above the main window, which the
    // pointer activates when it passes over a part the editor leaves free.
    Form2 = new TForm2(Zor10Form1);
    Form3 = new TForm3();
    Zor10Form1->PlaceAtScreenCentre();
    Zor10Form1->show();
    const int status = app.exec();
    zorvik::ShutdownPortIo();
    return status;
}
