// Shows the editor on a new program, with the number pad beside it, for trying both by hand.
#include <QApplication>
#include <QTextCursor>
#include <QTextEdit>

#include "editor/Unit2.h"
#include "editor/Unit3.h"
#include "platform/gui/Look.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    zorvik::InstallJapaneseTranslations(app);
    zorvik::UseDesignLook(app);
    Form2 = new TForm2;
    Form3 = new TForm3;
    Form2->move(0, 0);
    Form2->show();
    Form2->Memo1->setPlainText(QStringLiteral("：はじめのだん\n"));
    Form2->Memo1->moveCursor(QTextCursor::End);
    Form2->activateWindow();
    const int status = app.exec();
    delete Form3;
    delete Form2;
    return status;
}
