// The number pad "にゅうりょく": digit keys, a scroll bar and a picture strip set a value up to
// the placeholder's maximum, and "にゅうりょく" writes it in full-width digits into the editor.
#pragma once

#include <QString>
#include <QWidget>

class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMouseEvent;
class QScrollBar;
class QToolButton;

class TForm3 : public QWidget {
    Q_OBJECT
public:
    explicit TForm3(QWidget* parent = nullptr);

    QLineEdit* Edit1 = nullptr;         // the value, in half-width digits
    QToolButton* SpeedButton1 = nullptr;  // "にゅうりょく"
    QToolButton* SpeedButton3 = nullptr;  // "けす"
    QFrame* Bevel1 = nullptr;           // around the digit keys
    QLabel* Label12 = nullptr;          // digit key "0"
    QLabel* Label1 = nullptr;           // digit keys "1" to "9"
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* Label9 = nullptr;
    QScrollBar* ScrollBar1 = nullptr;   // the value between 0 and the maximum
    QFrame* Bevel2 = nullptr;           // around the picture strip
    QLabel* Image1 = nullptr;           // the picture strip

    // The digit keys by digit: DigitKey(0) is Label12.
    QLabel* DigitKey(int digit) const;

    QString kannum(long long number) const;

    // Shows the pad for the editor's current selection, on top and with the keyboard.
    void ShowDialog();

    void FormActivate();
    void Edit1Change();
    bool Edit1KeyUp(QKeyEvent* event);
    void ScrollBar1Change();
    void Image1MouseMove(int x);
    void Label1MouseDown(QLabel* key);
    void Label1MouseUp(QLabel* key);
    void SpeedButton1Click();
    void SpeedButton3Click();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void DrawStrip();

    // Enter fills only when its key went down in Edit1 too, not when the key-down that opened
    // the pad went to the editor.
    bool enterWentDownHere_ = false;
};

extern TForm3* Form3;
