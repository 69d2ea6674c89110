// The program editor window.
#pragma once

#include <QWidget>

class QTextEdit;

class TForm2 : public QWidget {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);

    QTextEdit* Memo1 = nullptr;
};

extern TForm2* Form2;
