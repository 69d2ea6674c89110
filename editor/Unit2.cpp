#include "editor/Unit2.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>

#include "editor/Fonts.h"
#include "editor/ProgramText.h"
#include "editor/SaveDialog.h"
#include "editor/Unit3.h"
#include "editor/Vocabulary.h"
#include "platform/ShiftJis.h"

bool ScanHeld = false;
TForm2* Form2 = nullptr;

namespace {

template <typename W>
W* Make(QWidget* parent, const char* name, int x, int y, int w, int h) {
    auto* widget = new W(parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(x, y, w, h);
    return widget;
}

QToolButton* MakeSpeedButton(QWidget* parent, const char* name, const QString& caption, int x, int y,
                             int w, int h) {
    auto* button = Make<QToolButton>(parent, name, x, y, w, h);
    button->setText(caption);
    // Speed buttons act on whichever control has the focus, so they must never take it.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption, int x, int y) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->move(x, y);
    label->adjustSize();
    return label;
}

QFrame* MakeBevel(QWidget* parent, const char* name, int x, int y, int w, int h) {
    auto* bevel = Make<QFrame>(parent, name, x, y, w, h);
    bevel->setFrameStyle(QFrame::Box | QFrame::Sunken);
    return bevel;
}

QComboBox* MakeList(QWidget* parent, const char* name, const QStringList& entries,
                    const QString& initialText, int rowsShown, int x, int y, int w, int h) {
    auto* list = Make<QComboBox>(parent, name, x, y, w, h);
    list->setEditable(true);
    // The box holds what was chosen or typed, exactly: no completion, and Enter or leaving the box
    // neither adds the text as an entry nor picks an entry that happens to match it.
    list->setInsertPolicy(QComboBox::NoInsert);
    list->setCompleter(nullptr);
    QObject::disconnect(list->lineEdit(), &QLineEdit::editingFinished, list, nullptr);
    list->addItems(entries);
    list->setMaxVisibleItems(rowsShown);
    list->setCurrentIndex(-1);
    list->setEditText(initialText);
    list->lineEdit()->setCursorPosition(0);  // show an entry from its start
    // The open list is as wide as its longest entry, so no entry is cut short.
    list->view()->setMinimumWidth(list->view()->sizeHintForColumn(0) + 24);
    return list;
}

QGroupBox* MakeModeGroup(QWidget* parent, const char* name, QRadioButton* (&items)[3], int checked,
                         int x, int y, int w, int h) {
    auto* group = Make<QGroupBox>(parent, name, x, y, w, h);
    group->setTitle(QStringLiteral("入力モード"));
    const QString captions[3] = {QStringLiteral("ひらがな"), QStringLiteral("カタカナ"), QStringLiteral("英数字")};
    const int column = (w - 8) / 3;
    for (int i = 0; i < 3; ++i) {
        items[i] = new QRadioButton(captions[i], group);
        items[i]->setObjectName(QString::fromLatin1(name) + QString::number(i));
        items[i]->setGeometry(4 + i * column, 13, column, h - 14);
    }
    items[checked]->setChecked(true);
    return group;
}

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
    Bevel1 = MakeBevel(this, "Bevel1", 416, 2, 175, 119);
    Bevel2 = MakeBevel(this, "Bevel2", 416, 144, 159, 153);

    SpeedButton9 = MakeSpeedButton(this, "SpeedButton9", QStringLiteral("くうはく"), 160, 0, 73, 17);
    SpeedButton7 = MakeSpeedButton(this, "SpeedButton7", QStringLiteral("もじさくじょ"), 232, 0, 65, 17);
    SpeedButton8 = MakeSpeedButton(this, "SpeedButton8", QStringLiteral("かいぎょう"), 296, 0, 57, 17);
    SpeedButton6 = MakeSpeedButton(this, "SpeedButton6", QStringLiteral("すうじ"), 352, 0, 49, 17);
    RadioGroup1 = MakeModeGroup(this, "RadioGroup1", RadioGroup1Items, 0, 48, 16, 360, 30);
    SpeedButton1 = MakeSpeedButton(this, "SpeedButton1", QStringLiteral("きりとり"), 0, 48, 49, 33);
    SpeedButton3 = MakeSpeedButton(this, "SpeedButton3", QStringLiteral("コピー"), 0, 80, 49, 33);
    SpeedButton2 = MakeSpeedButton(this, "SpeedButton2", QStringLiteral("はりつけ"), 0, 128, 49, 33);

    Memo1 = Make<QTextEdit>(this, "Memo1", 48, 48, 360, 241);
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

    Edit1 = Make<QLineEdit>(this, "Edit1", 120, 300, 217, 24);
    RadioGroup2 = MakeModeGroup(this, "RadioGroup2", RadioGroup2Items, 2, 120, 325, 220, 30);
    Alphabet = Make<QLineEdit>(this, "Alphabet", 56, 356, 337, 24);
    Alphabet->setReadOnly(true);
    Alphabet->setFrame(false);
    Alphabet->setCursor(Qt::ArrowCursor);
    {
        QPalette palette = Alphabet->palette();
        palette.setColor(QPalette::Base, QColor(0xC0, 0xC0, 0xC0));
        Alphabet->setPalette(palette);
    }

    Label2 = MakeLabel(this, "Label2", QStringLiteral("こうどう"), 420, 8);
    ComboBox1 = MakeList(this, "ComboBox1", zorvik::ActionEntries(), zorvik::kActionInitialText,
                         zorvik::kActionRowsShown, 424, 20, 136, 20);
    SpeedButton4 = MakeSpeedButton(this, "SpeedButton4", QString(), 562, 20, 20, 20);
    Label3 = MakeLabel(this, "Label3", QStringLiteral("じょうけん"), 420, 40);
    ComboBox2 = MakeList(this, "ComboBox2", zorvik::ConditionEntries(), zorvik::kConditionInitialText,
                         zorvik::kConditionRowsShown, 424, 53, 136, 20);
    SpeedButton5 = MakeSpeedButton(this, "SpeedButton5", QString(), 562, 53, 20, 20);
    Label1 = MakeLabel(this, "Label1", QStringLiteral("だんめい"), 420, 75);
    cbox_dan = MakeList(this, "cbox_dan", zorvik::StepLabelEntries(), zorvik::kStepLabelInitialText,
                        zorvik::kStepLabelRowsShown, 424, 86, 136, 20);
    btn_dan = MakeSpeedButton(this, "btn_dan", QString(), 562, 86, 20, 20);

    Edit3 = Make<QLineEdit>(this, "Edit3", 456, 122, 117, 19);
    Edit3->setFont(zorvik::DesignFont(11));
    Label4 = MakeLabel(this, "Label4", QStringLiteral("こうどう"), 412, 128);
    Panel1 = Make<QFrame>(this, "Panel1", 420, 148, 150, 145);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Image2 = Make<QLabel>(Panel1, "Image2", 0, 0, 150, 140);
    Image1 = Make<QLabel>(Panel1, "Image1", 0, 0, 150, 140);
    Image1->setAttribute(Qt::WA_TranslucentBackground);

    save = Make<QPushButton>(this, "save", 404, 305, 75, 30);
    save->setText(QStringLiteral("しまう"));
    Button1 = Make<QPushButton>(this, "Button1", 480, 305, 97, 30);
    Button1->setText(QStringLiteral("なまえをかえる"));
    Button2 = Make<QPushButton>(this, "Button2", 404, 336, 75, 30);
    Button2->setText(QStringLiteral("キャンセル"));
    for (QPushButton* button : {save, Button1, Button2}) button->setFocusPolicy(Qt::ClickFocus);  // not on the Tab key

    lfilename = new QLineEdit(this);
    lfilename->setObjectName(QStringLiteral("lfilename"));
    lfilename->hide();
    SaveDialog1 = new TSaveDialog(this);

    // Before any program is loaded: the beginning step and an empty line.
    Memo1->setPlainText(QStringLiteral("：はじめのだん\n"));

    connect(Memo1, &QTextEdit::textChanged, this, &TForm2::Memo1Change);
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
    Memo1->installEventFilter(this);
    ComboBox1->installEventFilter(this);
    ComboBox2->installEventFilter(this);
    cbox_dan->installEventFilter(this);

    FormCreate();
}

TForm2::~TForm2() { delete SaveDialog1; }

void TForm2::FormCreate() {
    // Input modes: hiragana for the program text, direct half-width input for the name.
    RadioGroup1->hide();
    RadioGroup2->hide();
    Edit1->setAttribute(Qt::WA_InputMethodEnabled, false);
    Alphabet->setText(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"));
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
    }
    return QWidget::event(event);
}

void TForm2::FormActivate() {
    Memo1->setEnabled(true);
    Memo1->setFocus();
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
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched == Memo1) return Memo1KeyDown(key);
        if (watched == ComboBox1) return ComboBox1KeyDown(key);
        if (watched == ComboBox2) return ComboBox2KeyDown(key);
        if (watched == cbox_dan) return cbox_danKeyDown(key);
    }
    return QWidget::eventFilter(watched, event);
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
        // A change of style is no change of the text: it must run no scan.
        stylingPlaceholder_ = true;
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        cursor.beginEditBlock();
        cursor.mergeCharFormat(bold);
        cursor.endEditBlock();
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
    // Ctrl+Y redoes, as children know it from other programs; Ctrl+Z is the text area's own.
    if (event->key() == Qt::Key_Y && event->modifiers() == Qt::ControlModifier) {
        Memo1->redo();
        return true;
    }
    return false;
}

bool TForm2::LoadProgramFile(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = file.errorString();
        return false;
    }
    const QByteArray bytes = file.readAll();
    const std::string text =
        zorvik::ToLfLines(zorvik::Cp932ToUtf8(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))));
    Memo1->setPlainText(QString::fromStdString(text));
    QTextCursor cursor = Memo1->textCursor();
    cursor.movePosition(QTextCursor::End);
    Memo1->setTextCursor(cursor);
    return true;
}

bool TForm2::SaveProgramFile(const QString& path, QString* error) const {
    const std::string bytes = zorvik::Utf8ToCp932(zorvik::ToCrLfLines(Memo1->toPlainText().toStdString()));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()) ||
        !file.flush()) {
        if (error) *error = file.errorString();
        return false;
    }
    return true;
}
