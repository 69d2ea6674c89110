#include "editor/Unit3.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolButton>
#include <QWindow>

#include "editor/Beep.h"
#include "editor/Fonts.h"
#include "platform/gui/FormWidgets.h"
#include "editor/ProgramText.h"
#include "editor/Unit2.h"

TForm3* Form3 = nullptr;

namespace {

constexpr int kStripWidth = 169;
// Digit keys stop appending once the value reaches this.
constexpr int kDigitKeyLimit = 256;
constexpr int kLabelMaxLength = 255;
const QPoint kPlaceFromEditor(360, 120);

int ValueOf(const QString& text) {
    const long long value = zorvik::ReadDecimal(text, 0);
    return value < 0 ? 0 : static_cast<int>(value);
}

}  // namespace

TForm3::TForm3(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint) {
    zorvik::UseDesignFonts();
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("にゅうりょく"));
    setFixedSize(232, 147);
    setFont(zorvik::DesignFont(12));
    // Closing the pad must never end the program, whatever else is shown.
    setAttribute(Qt::WA_QuitOnClose, false);

    Bevel1 = zorvik::Make<QFrame>(this, "Bevel1", 16, 48, 201, 33);
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Bevel2 = zorvik::Make<QFrame>(this, "Bevel2", 16, 120, 201, 17);
    Bevel2->setFrameStyle(QFrame::Box | QFrame::Sunken);

    Edit1 = zorvik::Make<QLineEdit>(this, "Edit1", 16, 8, 89, 24);
    Edit1->setFont(zorvik::DesignFont(16));
    Edit1->setAttribute(Qt::WA_InputMethodEnabled, false);  // direct half-width input
    SpeedButton1 = zorvik::Make<QToolButton>(this, "SpeedButton1", 112, 8, 105, 41);
    SpeedButton1->setText(QStringLiteral("にゅうりょく"));
    SpeedButton3 = zorvik::Make<QToolButton>(this, "SpeedButton3", 16, 32, 89, 17);
    SpeedButton3->setText(QStringLiteral("けす"));
    for (QToolButton* button : {SpeedButton1, SpeedButton3}) button->setFocusPolicy(Qt::NoFocus);

    const int keyX[10] = {24, 44, 63, 83, 102, 122, 141, 161, 180, 200};
    QLabel** keys[10] = {&Label12, &Label1, &Label2, &Label3, &Label4, &Label5, &Label6, &Label7, &Label8, &Label9};
    for (int digit = 0; digit < 10; ++digit) {
        const QByteArray name = digit == 0 ? QByteArray("Label12") : "Label" + QByteArray::number(digit);
        QLabel* key = zorvik::Make<QLabel>(this, name.constData(), keyX[digit], 56, 12, 19);
        key->setText(QString::number(digit));
        key->setFont(zorvik::DesignFont(19, true));
        key->setAlignment(Qt::AlignCenter);
        key->setProperty("digit", digit);
        key->installEventFilter(this);
        *keys[digit] = key;
    }

    ScrollBar1 = zorvik::Make<QScrollBar>(this, "ScrollBar1", 16, 96, 201, 25);
    ScrollBar1->setOrientation(Qt::Horizontal);
    ScrollBar1->setRange(0, 100);
    ScrollBar1->setValue(0);
    ScrollBar1->setFocusPolicy(Qt::NoFocus);

    Image1 = zorvik::Make<QLabel>(this, "Image1", 32, 120, kStripWidth, 10);
    Image1->setMouseTracking(true);
    Image1->installEventFilter(this);
    DrawStrip();

    Edit1->setText(QStringLiteral("0"));
    Edit1->installEventFilter(this);

    connect(Edit1, &QLineEdit::textChanged, this, &TForm3::Edit1Change);
    connect(ScrollBar1, &QScrollBar::valueChanged, this, &TForm3::ScrollBar1Change);
    connect(SpeedButton1, &QToolButton::clicked, this, &TForm3::SpeedButton1Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &TForm3::SpeedButton3Click);
}

void TForm3::DrawStrip() {
    // A wedge that grows to the right: further right, more.
    QPixmap strip(kStripWidth, 10);
    strip.fill(palette().color(QPalette::Window));
    QPainter painter(&strip);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x30, 0x60, 0xD0));
    const QPointF wedge[3] = {QPointF(0, 9.5), QPointF(kStripWidth, 0), QPointF(kStripWidth, 9.5)};
    painter.drawPolygon(wedge, 3);
    painter.end();
    Image1->setPixmap(strip);
}

QLabel* TForm3::DigitKey(int digit) const {
    QLabel* const keys[10] = {Label12, Label1, Label2, Label3, Label4, Label5, Label6, Label7, Label8, Label9};
    return digit >= 0 && digit < 10 ? keys[digit] : nullptr;
}

QString TForm3::kannum(long long number) const { return zorvik::kannum(number); }

void TForm3::ShowDialog() {
    // Stays-on-top is only a wish to a window manager, and without one a window mapped again
    // keeps its old place in the stack: from the second opening of the editor on, the pad came
    // up behind it. Belonging to the editor keeps it above the editor under a window manager;
    // the raise puts it on top without one, each time it is shown.
    if (Form2 && Form2->windowHandle()) {
        winId();
        windowHandle()->setTransientParent(Form2->windowHandle());
    }
    show();
    raise();
    activateWindow();
    // Prepared at once: the window system may report the activation later, or not at all when
    // the pad was still the active window from the placeholder before.
    FormActivate();
}

bool TForm3::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) FormActivate();
    return QWidget::event(event);
}

void TForm3::FormActivate() {
    if (Form2) Form2->DisableMemo1();
    Edit1->setText(QString::number(ScrollBar1->value()));
    Edit1->selectAll();
    Edit1->setFocus();
    if (Form2) move(Form2->pos() + kPlaceFromEditor);
    for (int digit = 1; digit <= 9; ++digit) DigitKey(digit)->setVisible(ScrollBar1->maximum() >= digit);
}

void TForm3::Edit1Change() {
    const QString text = Edit1->text();
    const int value = ValueOf(text);
    const QString written = QString::number(value);
    if (written != text) {
        Edit1->setText(written);  // runs this handler again on the clean text
        return;
    }
    if (value > ScrollBar1->maximum()) {
        zorvik::Beep();
        Edit1->setText(text.left(text.size() - 1));
        return;
    }
    ScrollBar1->setValue(value);
    Edit1->setCursorPosition(static_cast<int>(Edit1->text().size()));
}

void TForm3::ScrollBar1Change() { Edit1->setText(QString::number(ScrollBar1->value())); }

void TForm3::Image1MouseMove(int x) {
    x = qBound(0, x, kStripWidth - 1);
    ScrollBar1->setValue(static_cast<int>(static_cast<long long>(ScrollBar1->maximum()) * x / kStripWidth));
}

void TForm3::Label1MouseDown(QLabel* key) { key->move(key->pos() + QPoint(2, 2)); }

void TForm3::Label1MouseUp(QLabel* key) {
    key->move(key->pos() - QPoint(2, 2));
    if (ScrollBar1->value() >= kDigitKeyLimit) return;
    Edit1->insert(QString::number(key->property("digit").toInt()));
    Edit1->setCursorPosition(static_cast<int>(Edit1->text().size()));
}

void TForm3::SpeedButton3Click() { Edit1->setText(QStringLiteral("0")); }

bool TForm3::Edit1KeyUp(QKeyEvent* event) {
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) return false;
    if (event->isAutoRepeat() || !enterWentDownHere_) return false;
    enterWentDownHere_ = false;
    SpeedButton1Click();
    return true;
}

void TForm3::SpeedButton1Click() {
    if (!Form2) return;
    QTextEdit* memo = Form2->Memo1;
    QTextCursor cursor = memo->textCursor();
    const int line = memo->document()->findBlock(cursor.selectionStart()).blockNumber();
    Form2->DisableMemo1();
    const QString selected = cursor.selectedText();
    const bool stayOnLine = selected.contains(u'.');

    // One undo step of its own: it brings the placeholder back as it was prompted.
    cursor.insertText(kannum(ValueOf(Edit1->text())), QTextCharFormat());
    cursor.movePosition(QTextCursor::EndOfBlock);
    if (!stayOnLine) cursor.movePosition(QTextCursor::NextCharacter);
    memo->setTextCursor(cursor);
    memo->setEnabled(true);
    memo->repaint();

    const QString lineText = memo->document()->findBlockByNumber(line).text();
    const qsizetype colon = lineText.indexOf(QChar(0xFF1A));
    if (colon >= 0) Form2->cbox_dan->setEditText(lineText.mid(colon, kLabelMaxLength));

    hide();
    // Hiding does not make the editor active before the scan below, so what its activation does
    // to the flag is done here.
    ScanHeld = false;
    Form2->Memo1Change();
    if (!isVisible()) Form2->TakeBackFromPad();
}

void TForm3::closeEvent(QCloseEvent* event) {
    // The close box inserts nothing; the editor gets the keyboard back, and its activation makes
    // the same placeholder come up at the next change of the text.
    event->accept();
    if (Form2 && Form2->isVisible()) Form2->activateWindow();
}

bool TForm3::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Edit1) {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !key->isAutoRepeat())
                enterWentDownHere_ = true;
        } else if (event->type() == QEvent::KeyRelease) {
            return Edit1KeyUp(static_cast<QKeyEvent*>(event));
        } else if (event->type() == QEvent::FocusOut) {
            enterWentDownHere_ = false;
        }
    } else if (watched == Image1 && event->type() == QEvent::MouseMove) {
        Image1MouseMove(static_cast<int>(static_cast<QMouseEvent*>(event)->position().x()));
    } else if (auto* key = qobject_cast<QLabel*>(watched); key && key->property("digit").isValid()) {
        // Widgets get the second press of a quick double click as a double-click event: it is a
        // press all the same, or the key would move back up without having gone down.
        const bool press = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
        if ((press || event->type() == QEvent::MouseButtonRelease) &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            if (press) {
                Label1MouseDown(key);
            } else {
                Label1MouseUp(key);
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
