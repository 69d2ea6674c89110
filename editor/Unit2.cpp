#include "editor/Unit2.h"

#include <memory>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QToolButton>

#include "editor/EditorHost.h"
#include "editor/EditorWidgets.h"
#include "editor/Fonts.h"
#include "editor/MotionPicker.h"
#include "editor/ProgramBytes.h"
#include "editor/ProgramFile.h"
#include "editor/ProgramText.h"
#include "editor/SaveDialog.h"
#include "editor/Unit3.h"
#include "editor/Vocabulary.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/FileErrors.h"
#include "platform/gui/FileNames.h"
#include "platform/gui/FormWidgets.h"
#include "platform/gui/SysCommand.h"

bool ScanHeld = false;

namespace {
// Read as UTF-8 and saved in the system's Shift-JIS, which the translator reads.
const QString kUtf8ProgramText = QStringLiteral(
    "この ファイルは ほかの ソフトで、UTF-8 という\n"
    "かきかたで かかれて います。「しまう」と、ほんやく\n"
    "できる かきかた（シフトJIS）で かきなおします。");
}  // namespace
TForm2* Form2 = nullptr;

namespace {

// Text the editor puts in itself carries no style, even next to a bold placeholder.
void InsertPlain(QTextCursor& cursor, const QString& text) { cursor.insertText(text, QTextCharFormat()); }

}  // namespace

TForm2::TForm2(QWidget* parent) : QWidget(parent, Qt::Window) {
    zorvik::UseDesignFonts();
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("へんしゅう"));
    // Movable and minimisable, but no close box and no resizing.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint);
    setFixedSize(600, 380);
    setFont(zorvik::DesignFont(12));

    // Bevels first, so that the controls they frame lie above them.
    Bevel1 = zorvik::MakeBevel(this, "Bevel1", QRect(416, 2, 175, 119));
    Bevel2 = zorvik::MakeBevel(this, "Bevel2", QRect(416, 144, 159, 153));

    SpeedButton9 = zorvik::MakeSpeedButton(this, "SpeedButton9", QStringLiteral("くうはく"), 160, 0, 73, 17);
    SpeedButton7 = zorvik::MakeSpeedButton(this, "SpeedButton7", QStringLiteral("もじさくじょ"), 232, 0, 65, 17);
    SpeedButton8 = zorvik::MakeSpeedButton(this, "SpeedButton8", QStringLiteral("かいぎょう"), 296, 0, 57, 17);
    SpeedButton6 = zorvik::MakeSpeedButton(this, "SpeedButton6", QStringLiteral("すうじ"), 352, 0, 49, 17);
    RadioGroup1 = zorvik::MakeModeGroup(this, "RadioGroup1", RadioGroup1Items, 0, 48, 16, 360, 30);
    SpeedButton1 = zorvik::MakeSpeedButton(this, "SpeedButton1", QStringLiteral("きりとり"), 0, 48, 49, 33);
    SpeedButton3 = zorvik::MakeSpeedButton(this, "SpeedButton3", QStringLiteral("コピー"), 0, 80, 49, 33);
    SpeedButton2 = zorvik::MakeSpeedButton(this, "SpeedButton2", QStringLiteral("はりつけ"), 0, 128, 49, 33);

    Memo1 = zorvik::Make<QTextEdit>(this, "Memo1", 48, 48, 360, 241);
    Memo1->setAcceptRichText(false);  // pasted and dropped text arrives plain
    Memo1->setTabChangesFocus(false);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    {
        // The selection stays visible, also while the number pad has the keyboard and the text is
        // disabled: the child sees which placeholder the number goes to.
        QPalette palette = Memo1->palette();
        for (auto role : {QPalette::Highlight, QPalette::HighlightedText, QPalette::Text}) {
            const QColor active = palette.color(QPalette::Active, role);
            palette.setColor(QPalette::Inactive, role, active);
            palette.setColor(QPalette::Disabled, role, active);
        }
        palette.setColor(QPalette::Disabled, QPalette::Base, palette.color(QPalette::Active, QPalette::Base));
        Memo1->setPalette(palette);
    }

    Edit1 = zorvik::Make<QLineEdit>(this, "Edit1", 120, 300, 217, 24);
    RadioGroup2 = zorvik::MakeModeGroup(this, "RadioGroup2", RadioGroup2Items, 2, 120, 325, 220, 30);
    Alphabet = zorvik::Make<zorvik::AlphabetStrip>(this, "Alphabet", 56, 356, 337, 24);
    Alphabet->setReadOnly(true);
    // Clicking the strip leaves the keyboard with the name, caret and selection included.
    Alphabet->setFocusPolicy(Qt::NoFocus);
    Alphabet->setContextMenuPolicy(Qt::NoContextMenu);
    Alphabet->setMouseTracking(true);
    Alphabet->setFrame(false);
    Alphabet->setCursor(Qt::ArrowCursor);
    {
        QPalette palette = Alphabet->palette();
        palette.setColor(QPalette::Base, QColor(0xC0, 0xC0, 0xC0));
        // The selection shows although the strip never has the focus.
        for (auto role : {QPalette::Highlight, QPalette::HighlightedText}) {
            palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
        }
        Alphabet->setPalette(palette);
    }

    Label2 = zorvik::MakeLabel(this, "Label2", QStringLiteral("こうどう"), QPoint(420, 8));
    ComboBox1 = zorvik::MakeList(this, "ComboBox1", zorvik::ActionEntries(), zorvik::kActionInitialText,
                         zorvik::kActionRowsShown, 424, 20, 136, 20);
    SpeedButton4 = zorvik::MakeSpeedButton(this, "SpeedButton4", QString(), 562, 20, 20, 20);
    Label3 = zorvik::MakeLabel(this, "Label3", QStringLiteral("じょうけん"), QPoint(420, 40));
    ComboBox2 = zorvik::MakeList(this, "ComboBox2", zorvik::ConditionEntries(), zorvik::kConditionInitialText,
                         zorvik::kConditionRowsShown, 424, 53, 136, 20);
    SpeedButton5 = zorvik::MakeSpeedButton(this, "SpeedButton5", QString(), 562, 53, 20, 20);
    Label1 = zorvik::MakeLabel(this, "Label1", QStringLiteral("だんめい"), QPoint(420, 75));
    cbox_dan = zorvik::MakeList(this, "cbox_dan", zorvik::StepLabelEntries(), zorvik::kStepLabelInitialText,
                        zorvik::kStepLabelRowsShown, 424, 86, 136, 20);
    btn_dan = zorvik::MakeSpeedButton(this, "btn_dan", QString(), 562, 86, 20, 20);

    Edit3 = zorvik::Make<QLineEdit>(this, "Edit3", 456, 122, 117, 19);
    Edit3->setFont(zorvik::DesignFont(11));
    Label4 = zorvik::MakeLabel(this, "Label4", QStringLiteral("こうどう"), QPoint(412, 128));
    Panel1 = zorvik::Make<QFrame>(this, "Panel1", 420, 148, 150, 145);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Image2 = zorvik::Make<QLabel>(Panel1, "Image2", 0, 0, 150, 140);
    Image1 = zorvik::Make<QLabel>(Panel1, "Image1", 0, 0, 150, 140);
    Image1->setAttribute(Qt::WA_TranslucentBackground);
    Image1->setMouseTracking(true);

    save = zorvik::Make<QPushButton>(this, "save", 404, 305, 75, 30);
    save->setText(QStringLiteral("しまう"));
    Button1 = zorvik::Make<QPushButton>(this, "Button1", 480, 305, 97, 30);
    Button1->setText(QStringLiteral("なまえをかえる"));
    Button2 = zorvik::Make<QPushButton>(this, "Button2", 404, 336, 75, 30);
    Button2->setText(QStringLiteral("キャンセル"));
    for (QPushButton* button : {save, Button1, Button2}) button->setFocusPolicy(Qt::ClickFocus);  // not on the Tab key

    lfilename = new QLineEdit(this);
    lfilename->setObjectName(QStringLiteral("lfilename"));
    lfilename->hide();
    SaveDialog1 = new TSaveDialog(this);

    // Before any program is loaded: the beginning step and an empty line.
    Memo1->setPlainText(QStringLiteral("：はじめのだん\n"));

    connect(Memo1, &QTextEdit::textChanged, this, &TForm2::Memo1Change);
    connect(Memo1, &QTextEdit::cursorPositionChanged, this, &TForm2::TypePlain);
    connect(SpeedButton4, &QToolButton::clicked, this, &TForm2::SpeedButton4Click);
    connect(ComboBox1, &QComboBox::activated, this, &TForm2::ComboBox1Click);
    connect(SpeedButton5, &QToolButton::clicked, this, &TForm2::SpeedButton5Click);
    connect(ComboBox2, &QComboBox::activated, this, &TForm2::ComboBox2Click);
    connect(btn_dan, &QToolButton::clicked, this, &TForm2::btn_danClick);
    connect(cbox_dan, &QComboBox::activated, this, &TForm2::cbox_danClick);
    connect(SpeedButton1, &QToolButton::clicked, this, &TForm2::SpeedButton1Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &TForm2::SpeedButton3Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TForm2::SpeedButton2Click);
    connect(SpeedButton7, &QToolButton::clicked, this, &TForm2::SpeedButton7Click);
    connect(SpeedButton8, &QToolButton::clicked, this, &TForm2::SpeedButton8Click);
    connect(SpeedButton9, &QToolButton::clicked, this, &TForm2::SpeedButton9Click);
    connect(SpeedButton6, &QToolButton::clicked, this, &TForm2::SpeedButton6Click);
    connect(save, &QPushButton::clicked, this, &TForm2::saveClick);
    connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm2::Button2Click);
    for (int i = 0; i < 3; ++i) {
        connect(RadioGroup1Items[i], &QRadioButton::clicked, this, &TForm2::RadioGroup1Click);
        connect(RadioGroup2Items[i], &QRadioButton::clicked, this, &TForm2::RadioGroup2Click);
    }
    setMouseTracking(true);
    Memo1->installEventFilter(this);
    Edit1->installEventFilter(this);
    Image1->installEventFilter(this);
    Alphabet->installEventFilter(this);
    ComboBox1->installEventFilter(this);
    ComboBox2->installEventFilter(this);
    cbox_dan->installEventFilter(this);
    for (QLineEdit* field : {Edit3, ComboBox1->lineEdit(), ComboBox2->lineEdit(), cbox_dan->lineEdit()})
        field->installEventFilter(this);

    FormCreate();
}

TForm2::~TForm2() { delete SaveDialog1; }

void TForm2::FormCreate() {
    // Input modes: hiragana for the program text, direct half-width input for the name.
    RadioGroup1Items[0]->setChecked(true);
    RadioGroup2Items[2]->setChecked(true);
    RadioGroup1->hide();
    RadioGroup2->hide();
    Edit1->show();
    Memo1->show();
    ApplyInputMode(Memo1, memoMode_);
    ApplyInputMode(Edit1, nameMode_);
    Alphabet->setText(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"));

    // The motion picker's base drawing, made once; the overlay starts empty and clear.
    pickerBase_ = zorvik::MotionBaseDrawing();
    Image2->setPixmap(QPixmap::fromImage(pickerBase_));
}

QString TForm2::kannum(long long number) const { return zorvik::kannum(number); }

bool TForm2::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) {
        if (padHandedBack_) {
            // The echo of TakeBackFromPad: its work is done, and ScanHeld stays as the scan left it.
            padHandedBack_ = false;
        } else {
            FormActivate();
        }
    } else if (event->type() == QEvent::WindowDeactivate) {
        padHandedBack_ = false;
    } else if (event->type() == QEvent::Hide) {
        clickedWhileInactive_.clear();
    }
    if (event->type() == QEvent::Hide && Form3 && Form3->isVisible()) {
        // The pad belongs to the text it was prompting for: once the editor is put away (saved,
        // cancelled), a pad left on top would fill a number into a program nobody sees.
        Form3->hide();
    }
    return QWidget::event(event);
}

void TForm2::FormActivate() {
    Memo1->setEnabled(true);
    // The window system may report the activation only after the click that asked for it: a click
    // into the name or a list box chose where the keyboard goes, and the program text must not
    // take it away (the child's typing would change the program instead of the name).
    QWidget* chosen = clickedWhileInactive_ ? clickedWhileInactive_.data() : Memo1;
    clickedWhileInactive_.clear();
    chosen->setFocus();
    ScanHeld = false;
}

void TForm2::TakeBackFromPad() {
    Memo1->setEnabled(true);
    Memo1->setFocus();
    if (isActiveWindow()) return;
    padHandedBack_ = true;
    activateWindow();
}

bool TForm2::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && !isActiveWindow() && watched != Alphabet) {
        if (auto* field = qobject_cast<QLineEdit*>(watched)) clickedWhileInactive_ = field;
    }
    if (event->type() == QEvent::FocusIn) {
        if (watched == Memo1) Memo1Enter();
        if (watched == Edit1) Edit1Enter();
    }
    if (watched == Image1) {
        if (event->type() == QEvent::MouseMove) {
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            Image1MouseMove(at.x(), at.y());
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            Image1MouseUp();
            return true;
        }
    }
    if (watched == Alphabet) {
        // The strip answers the mouse only through its two handlers: no caret, no dragged
        // selection. Each release is a click, so a quick double click gives two characters.
        switch (event->type()) {
            case QEvent::MouseMove:
                AlphabetMouseMove(static_cast<QMouseEvent*>(event)->position().toPoint().x());
                return true;
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
                return true;
            case QEvent::MouseButtonRelease:
                if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) AlphabetClick();
                return true;
            default:
                break;
        }
    }
    // A list takes the wheel only when it has the focus: turned over a list on the way down the
    // window, each notch would insert an entry.
    if (event->type() == QEvent::Wheel && (watched == ComboBox1 || watched == ComboBox2 || watched == cbox_dan) &&
        !static_cast<QWidget*>(watched)->hasFocus()) {
        event->ignore();
        return true;
    }
    if (watched == Memo1 && event->type() == QEvent::ContextMenu) {
        ShowMemo1Menu(Memo1->viewport()->mapFromGlobal(static_cast<QContextMenuEvent*>(event)->globalPos()));
        return true;
    }
    // Whatever is typed next, by key or through the input method, is plain text.
    if (watched == Memo1 && (event->type() == QEvent::KeyPress || event->type() == QEvent::InputMethod))
        TypePlain();
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched == Memo1) return Memo1KeyDown(key);
        if (watched == ComboBox1) return ComboBox1KeyDown(key);
        if (watched == ComboBox2) return ComboBox2KeyDown(key);
        if (watched == cbox_dan) return cbox_danKeyDown(key);
    }
    return QWidget::eventFilter(watched, event);
}

void TForm2::UndoStep(bool redo) {
    // A step that only set or took away the bold of a prompted placeholder is none for the child
    // (the bold of a placeholder typed by hand cannot join the typing's step): such steps are
    // taken together with the next one that changes the text.
    QTextDocument* document = Memo1->document();
    const QString before = Memo1->toPlainText();
    do {
        if (redo) {
            Memo1->redo();
        } else {
            Memo1->undo();
        }
    } while (Memo1->toPlainText() == before && (redo ? document->isRedoAvailable() : document->isUndoAvailable()));
}

void TForm2::ShowMemo1Menu(const QPoint& at) {
    // The text area's own menu, its undo and redo as the keys do them.
    std::unique_ptr<QMenu> menu(Memo1->createStandardContextMenu(at));
    for (QAction* action : menu->actions()) {
        const bool undo = action->objectName() == QLatin1String("edit-undo");
        if (!undo && action->objectName() != QLatin1String("edit-redo")) continue;
        action->disconnect();
        connect(action, &QAction::triggered, this, [this, undo] { UndoStep(!undo); });
    }
    menu->exec(Memo1->viewport()->mapToGlobal(at));
}

void TForm2::TypePlain() {
    // Typed text takes the format beside the caret; next to a bold placeholder that would be bold.
    const QTextCursor cursor = Memo1->textCursor();
    if (cursor.hasSelection() || cursor.charFormat().fontWeight() != QFont::Bold) return;
    Memo1->setCurrentCharFormat(QTextCharFormat());
}

void TForm2::DisableMemo1() {
    // Qt moves the focus of a control being disabled on to the next one; here the focus has to
    // come back to the text afterwards, so it goes nowhere meanwhile.
    if (focusWidget() == Memo1) Memo1->clearFocus();
    Memo1->setEnabled(false);
}

void TForm2::Memo1Change() {
    if (stylingPlaceholder_ || !Memo1->isEnabled() || ScanHeld) return;
    const QString text = Memo1->toPlainText();

    QStringList known;
    known.reserve(cbox_dan->count());
    for (int i = 0; i < cbox_dan->count(); ++i) known.append(cbox_dan->itemText(i));
    const QStringList labels = zorvik::NewStepLabels(text, known);
    if (!labels.isEmpty()) cbox_dan->addItems(labels);

    const zorvik::Placeholder placeholder = zorvik::FindPlaceholder(text);
    if (!placeholder.found) {
        ScanHeld = true;
        return;
    }
    QTextCursor cursor(Memo1->document());
    cursor.setPosition(placeholder.start);
    cursor.setPosition(placeholder.start + placeholder.length, QTextCursor::KeepAnchor);
    Memo1->setTextCursor(cursor);

    if (Form3) {
        QScrollBar* bar = Form3->ScrollBar1;
        // Lowering the maximum below the value lowers the value with it.
        bar->setMaximum(zorvik::PlaceholderMaximum(text.mid(placeholder.start, placeholder.length), bar->maximum()));
        bar->setValue(bar->maximum() / 2);
    }

    {
        // A change of style is no change of the text: it must run no scan. Nor is it an undo
        // step of its own (one that would only take the bold away): it belongs to the change
        // that brought the placeholder, and with no such change on record to none at all.
        stylingPlaceholder_ = true;
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        QTextDocument* document = Memo1->document();
        if (document->isUndoAvailable()) {
            cursor.joinPreviousEditBlock();
            cursor.mergeCharFormat(bold);
            cursor.endEditBlock();
        } else {
            document->setUndoRedoEnabled(false);
            cursor.mergeCharFormat(bold);
            document->setUndoRedoEnabled(true);
        }
        stylingPlaceholder_ = false;
    }

    DisableMemo1();
    ScanHeld = true;
    if (Form3) Form3->ShowDialog();
}

void TForm2::InsertAtLine(const QString& entry, LineEntry kind) {
    DisableMemo1();
    QTextCursor cursor = Memo1->textCursor();
    const bool hadSelection = cursor.hasSelection();
    QString text = QStringLiteral("\t") + entry;
    cursor.setPosition(cursor.selectionStart());
    cursor.movePosition(QTextCursor::StartOfBlock);
    if (hadSelection) cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    if (kind == LineEntry::Action || (kind == LineEntry::Motion && !hadSelection)) text += u'\n';
    InsertPlain(cursor, text);
    Memo1->setTextCursor(cursor);
    Memo1->setEnabled(true);
    Memo1->setFocus();
    if (kind == LineEntry::Motion) return;
    ScanHeld = false;
    Memo1Change();
}

void TForm2::SpeedButton4Click() { InsertAtLine(ComboBox1->currentText(), LineEntry::Action); }
void TForm2::ComboBox1Click() {
    ComboBox1->lineEdit()->setCursorPosition(0);  // the chosen entry shows from its start
    SpeedButton4Click();
}

bool TForm2::ComboBox1KeyDown(QKeyEvent* event) {
    if (event->key() != Qt::Key_Up) return false;
    // The up arrow inserts the entry shown; it does not also step the list to the entry above,
    // which would insert a second time.
    SpeedButton4Click();
    return true;
}

void TForm2::SpeedButton5Click() { InsertAtLine(ComboBox2->currentText(), LineEntry::Condition); }
void TForm2::ComboBox2Click() {
    ComboBox2->lineEdit()->setCursorPosition(0);
    SpeedButton5Click();
}

bool TForm2::ComboBox2KeyDown(QKeyEvent* event) {
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) return false;
    SpeedButton5Click();
    return true;
}

void TForm2::btn_danClick() {
    DisableMemo1();
    QTextCursor cursor = Memo1->textCursor();
    InsertPlain(cursor, cbox_dan->currentText());
    InsertPlain(cursor, QStringLiteral("\n"));
    Memo1->setTextCursor(cursor);
    Memo1->setEnabled(true);
    Memo1->setFocus();
    ScanHeld = false;
    Memo1Change();
}

void TForm2::cbox_danClick() {
    cbox_dan->lineEdit()->setCursorPosition(0);
    btn_danClick();
}

bool TForm2::cbox_danKeyDown(QKeyEvent* event) {
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) return false;
    btn_danClick();
    return true;
}

void TForm2::InsertMotion() { InsertAtLine(Edit3->text(), LineEntry::Motion); }

void TForm2::SelectWholeLines() {
    QTextCursor cursor = Memo1->textCursor();
    const int start = cursor.selectionStart();
    const int length = cursor.selectionEnd() - start;
    if (start == 0 && length == 0) return;
    QTextDocument* document = Memo1->document();
    const QTextBlock first = document->findBlock(start);
    // The offset before an empty selection lies on the line above: a caret at a line start
    // takes no line at all.
    const QTextBlock last = document->findBlock(start + length - 1);
    const int from = first.position();
    const int to = last.next().isValid() ? last.next().position() : document->characterCount() - 1;
    cursor.setPosition(from);
    cursor.setPosition(qMax(from, to), QTextCursor::KeepAnchor);
    Memo1->setTextCursor(cursor);
}

void TForm2::ToClipboard(bool cut) {
    // The clipboard gets plain text only: the bold of a placeholder is for the screen.
    QTextCursor cursor = Memo1->textCursor();
    if (!cursor.hasSelection()) return;
    QGuiApplication::clipboard()->setText(cursor.selection().toPlainText());
    if (cut) cursor.removeSelectedText();
}

void TForm2::SpeedButton1Click() {
    SelectWholeLines();
    ToClipboard(true);
}

void TForm2::SpeedButton3Click() {
    SelectWholeLines();
    ToClipboard(false);
}

void TForm2::SpeedButton2Click() {
    QTextCursor cursor = Memo1->textCursor();
    cursor.clearSelection();
    cursor.movePosition(QTextCursor::StartOfBlock);
    Memo1->setTextCursor(cursor);
    Memo1->paste();
}

void TForm2::SpeedButton7Click() {
    QWidget* target = focusWidget() == Edit1 ? static_cast<QWidget*>(Edit1) : Memo1;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
}

void TForm2::SpeedButton8Click() {
    // Typed, as by the keyboard: nothing reaches a disabled text, and the Enter key's own handler
    // does not run, so ScanHeld stays as it is.
    if (!Memo1->isEnabled()) return;
    // Typed through a copy of the caret: the text area's own caret moves on past the break, unless
    // the scan this change runs has selected a placeholder meanwhile.
    Memo1->textCursor().insertText(QStringLiteral("\n"));
    Memo1->ensureCursorVisible();
}

void TForm2::SpeedButton9Click() {
    if (!Memo1->isEnabled()) return;
    Memo1->textCursor().insertText(QStringLiteral("\t"));
    Memo1->ensureCursorVisible();
}

void TForm2::SpeedButton6Click() {
    if (focusWidget() != Memo1 || !Form3) return;
    Memo1->setEnabled(true);
    Form3->ScrollBar1->setMaximum(255);
    Form3->ShowDialog();
}

bool TForm2::Memo1KeyDown(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        ScanHeld = false;
        // Every Enter makes a new line of the program, Shift+Enter too (no soft line break).
        event->setModifiers(event->modifiers() & ~Qt::ShiftModifier);
        return false;
    }
    if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut)) {
        ToClipboard(event->matches(QKeySequence::Cut));
        return true;
    }
    // Ctrl+Y redoes, as children know it from other programs.
    if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo) ||
        (event->key() == Qt::Key_Y && event->modifiers() == Qt::ControlModifier)) {
        UndoStep(!event->matches(QKeySequence::Undo));
        return true;
    }
    return false;
}

void TForm2::SetProgramText(const QString& text, const std::vector<zorvik::KeptBytes>& kept) {
    // The caret goes to the end first, so that a placeholder the scan then selects stays selected
    // for the number pad.
    {
        const QSignalBlocker quiet(Memo1);
        // The text area puts new text in with the caret's format: beside a bold placeholder left
        // from the last opening, the whole program would come out bold.
        QTextCursor caret = Memo1->textCursor();
        caret.clearSelection();
        Memo1->setTextCursor(caret);
        Memo1->setCurrentCharFormat(QTextCharFormat());
        Memo1->setPlainText(text);
        openedText_ = Memo1->toPlainText();
        zorvik::MarkKeptBytes(*Memo1->document(), kept);
        Memo1->moveCursor(QTextCursor::End);
    }
    Memo1Change();
}

bool TForm2::LoadProgramFile(const QString& path, QString* error) {
    zorvik::ProgramText program;
    if (!zorvik::LoadProgramFile(path, program, error)) return false;
    LoadProgram(program);
    return true;
}

void TForm2::LoadProgram(const zorvik::ProgramText& program) {
    SetProgramText(program.text, program.kept);
    openedFromFile_ = true;
    if (program.utf8) zorvik::CurrentDialogs().Information(this, kUtf8ProgramText);
}

bool TForm2::SaveProgramFile(const QString& path, QString* error) const {
    return zorvik::WriteProgramBytes(path, zorvik::EncodeProgram(*Memo1->document()).bytes, error);
}

// ---- opening ----

void TForm2::ShowOver(const QRect& place) {
    setFixedSize(place.size());
    setGeometry(place);
    setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
    show();
    raise();
    activateWindow();
}

bool TForm2::ComeForward(const QPoint& moved) {
    if (!isVisible()) return false;
    setWindowState(windowState() & ~Qt::WindowMinimized);
    setGeometry(geometry().translated(moved));
    raise();
    if (Form3 && Form3->isVisible()) {
        Form3->move(Form3->pos() + moved);
        Form3->raise();
        Form3->activateWindow();
        return true;
    }
    activateWindow();
    return true;
}

void TForm2::SetProgramPath(const QString& path) {
    SaveDialog1->FileName = path;
    lfilename->setText(path);
}

void TForm2::SetProgramName(const QString& name) { Edit1->setText(name); }

void TForm2::SelectLine(int n) {
    QTextDocument* document = Memo1->document();
    if (n < 1 || n > document->blockCount()) return;
    const QTextBlock line = document->findBlockByNumber(n - 1);
    QTextCursor cursor(document);
    cursor.setPosition(line.position());
    cursor.setPosition(line.position() + line.length() - 1, QTextCursor::KeepAnchor);
    Memo1->setTextCursor(cursor);
    if (!isVisible()) return;
    raise();
    activateWindow();
    Memo1->setFocus();
    repaint();
}

bool TForm2::OpenProgram(const QString& path, const QString& name, const QRect& place, const QString& readFrom) {
    zorvik::ProgramText program{QStringLiteral("：はじめのだん\n"), {}};
    QString error;
    if (!readFrom.isEmpty() && !zorvik::LoadProgramFile(readFrom, program, &error)) {
        zorvik::CurrentDialogs().Error(isVisible() ? this : parentWidget(),
                                       zorvik::OpenFailedText(QDir::toNativeSeparators(readFrom), error));
        return false;
    }
    SetProgramPath(path);
    SetProgramName(name);
    ShowOver(place);
    // The window system may report the activation later; the text must find it done.
    FormActivate();
    openedFromFile_ = !readFrom.isEmpty();
    SetProgramText(program.text, program.kept);
    if (program.utf8) zorvik::CurrentDialogs().Information(this, kUtf8ProgramText);
    return true;
}

bool TForm2::HoldsEdits() const { return isVisible() && Memo1->toPlainText() != openedText_; }

bool TForm2::MayDropEdits() {
    if (!HoldsEdits()) return true;
    ComeForward(QPoint());
    return zorvik::CurrentDialogs().ConfirmOkCancel(
        this, QStringLiteral("かえた ところが まだ しまって ありません。\nかえた ところを すてますか？"));
}

bool TForm2::PutAway() {
    if (!MayDropEdits()) return false;
    hide();
    return true;
}

bool TForm2::KeepsOpenEdit(const QString& program) {
    if (!isVisible()) return false;
    if (program != lfilename->text() && MayDropEdits()) return false;
    ComeForward(QPoint());
    return true;
}

// ---- motion picker ----

void TForm2::Image1MouseMove(int x, int y) {
    pickerOverlay_ = zorvik::MotionOverlay(pickerBase_, x, y);
    Image1->setPixmap(QPixmap::fromImage(pickerOverlay_));
    const zorvik::MotionReading reading = zorvik::ReadMotion(x, y);
    if (reading.inReach) Edit3->setText(reading.command);
}

void TForm2::Image1MouseUp() { InsertMotion(); }

// ---- input modes and the alphabet strip ----

void TForm2::ApplyInputMode(QWidget* control, InputMode mode) {
    control->setAttribute(Qt::WA_InputMethodEnabled, mode != InputMode::Direct);
    if (control->hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImEnabled);
}

void TForm2::Memo1Enter() {
    RadioGroup1->show();
    RadioGroup2->hide();
    Alphabet->hide();
}

void TForm2::Edit1Enter() {
    RadioGroup1->hide();
    RadioGroup2->show();
    Alphabet->show();
}

namespace {
int CheckedItem(QRadioButton* const (&items)[3], int fallback) {
    for (int i = 0; i < 3; ++i) {
        if (items[i]->isChecked()) return i;
    }
    return fallback;
}
}  // namespace

void TForm2::RadioGroup1Click() {
    memoMode_ = static_cast<InputMode>(CheckedItem(RadioGroup1Items, static_cast<int>(memoMode_)));
    ApplyInputMode(Memo1, memoMode_);
    Memo1->setFocus();
}

void TForm2::RadioGroup2Click() {
    nameMode_ = static_cast<InputMode>(CheckedItem(RadioGroup2Items, static_cast<int>(nameMode_)));
    ApplyInputMode(Edit1, nameMode_);
    Edit1->setFocus();
}

int TForm2::AlphabetCharAt(int x) const {
    return static_cast<zorvik::AlphabetStrip*>(Alphabet)->CharAt(x < 0 ? 0 : x);
}

void TForm2::AlphabetMouseMove(int x) {
    const int at = AlphabetCharAt(x);
    if (at < Alphabet->text().size()) {
        Alphabet->setSelection(at, 1);
    } else {
        // Right of the last character: nothing to pick.
        Alphabet->setCursorPosition(at);
    }
}

void TForm2::AlphabetClick() {
    const QString picked = Alphabet->selectedText().left(1);
    if (picked.isEmpty()) return;
    Alphabet->setSelection(Alphabet->selectionStart(), 1);
    Edit1->insert(picked);
}

// ---- saving, renaming, cancelling ----

zorvik::SaveState TForm2::TakeSaveState() const {
    const zorvik::EditorHost& host = zorvik::CurrentEditorHost();
    return {SaveDialog1->FileName, host.CurrentFile(), host.CurrentName(), Edit1->text(), host.PathFieldText()};
}

void TForm2::RestoreSaveState(const zorvik::SaveState& state) {
    // Nothing was written: a later translation must not act on the name that was not saved.
    zorvik::EditorHost& host = zorvik::CurrentEditorHost();
    SaveDialog1->FileName = state.dialogFileName;
    host.SetCurrentFile(state.currentFile);
    host.SetCurrentName(state.currentName);
    host.SetPathFieldText(state.pathField);
    Edit1->setText(state.name);
}

void TForm2::SaveTo(const zorvik::SaveState& before) {
    zorvik::EditorHost& host = zorvik::CurrentEditorHost();
    const QString target =
        zorvik::ChangeFileExt(zorvik::ExtractFilePath(SaveDialog1->FileName) + Edit1->text(), QStringLiteral(".z10"));
    // A new program was not read from the file that may lie under its name now: no file is
    // written over without the question.
    const zorvik::SavedProgram saved = zorvik::SaveTo(this, Edit1->text(), target, openedFromFile_ ? lfilename->text() : QString(),
                                                      *Memo1->document(), host);
    if (!saved.written) {
        RestoreSaveState(before);
        return;
    }
    SaveDialog1->FileName = target;
    openedText_ = Memo1->toPlainText();
    host.SetCurrentFile(target);
    host.SetCurrentName(saved.name);
    Edit1->setText(saved.name);
    host.SetMainText(saved.lines);
    host.SetOpenDialogFileName(target);
    host.SetFileFieldText(Edit1->text());
    host.SetWriteCaption(QStringLiteral("ほんやく"));
    hide();
}

void TForm2::saveClick() { SaveTo(TakeSaveState()); }

void TForm2::Button1Click() {
    const zorvik::SaveState before = TakeSaveState();
    if (!SaveDialog1->Execute()) return;
    zorvik::EditorHost& host = zorvik::CurrentEditorHost();
    const QString chosen = SaveDialog1->FileName;
    host.SetCurrentFile(chosen);
    host.SetPathFieldText(chosen);
    const QString name = zorvik::NameWithoutExt(chosen);
    host.SetCurrentName(name);
    Edit1->setText(name);
    SaveTo(before);
}

void TForm2::Button2Click() {
    if (!MayDropEdits()) return;
    zorvik::CurrentEditorHost().SetWriteCaption(QStringLiteral("ほんやく"));
    hide();
}

// ---- the window ----

void TForm2::FormMouseMove() {
    // While the number pad is out it keeps the keyboard: a pointer drifting over the editor must
    // not send the pad's Enter into the program text.
    if (Form3 && Form3->isVisible()) return;
    if (!isActiveWindow()) activateWindow();
}

void TForm2::mouseMoveEvent(QMouseEvent* event) {
    QWidget::mouseMoveEvent(event);
    FormMouseMove();
}

bool TForm2::WMSysCommand(unsigned command) {
    if (command >= zorvik::kScSize && command <= zorvik::kScSizeLast) return true;
    switch (command) {
        case zorvik::kScMinimize: showMinimized(); break;
        case zorvik::kScRestore: showNormal(); break;
        case zorvik::kScClose: close(); break;
        default: break;
    }
    return false;
}
