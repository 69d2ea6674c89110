// The program editor window "へんしゅう": the program text, the three word lists, the speed
// buttons of structured editing, and the placeholder scan that hands each numeric argument to
// the number pad (Unit3).
#pragma once

#include <string>

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "editor/ProgramBytes.h"
#include "editor/ProgramFile.h"

class QComboBox;
class QFrame;
class QGroupBox;
class QKeyEvent;
class QMouseEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTextEdit;
class QToolButton;
class TSaveDialog;

// Set when a scan found no placeholder or opened the number pad; while it is set, typing,
// deleting, cutting and pasting run no scan. One flag for the whole process.
extern bool ScanHeld;

class TForm2 : public QWidget {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);
    ~TForm2() override;

    // Speed buttons along the top and the left edge.
    QToolButton* SpeedButton9 = nullptr;  // "くうはく"
    QToolButton* SpeedButton7 = nullptr;  // "もじさくじょ"
    QToolButton* SpeedButton8 = nullptr;  // "かいぎょう"
    QToolButton* SpeedButton6 = nullptr;  // "すうじ"
    QToolButton* SpeedButton1 = nullptr;  // "きりとり"
    QToolButton* SpeedButton3 = nullptr;  // "コピー"
    QToolButton* SpeedButton2 = nullptr;  // "はりつけ"

    QGroupBox* RadioGroup1 = nullptr;  // input mode of the program text
    QRadioButton* RadioGroup1Items[3] = {};
    QTextEdit* Memo1 = nullptr;  // the program text
    QLineEdit* Edit1 = nullptr;  // the program's name
    QGroupBox* RadioGroup2 = nullptr;  // input mode of the name
    QRadioButton* RadioGroup2Items[3] = {};
    QLineEdit* Alphabet = nullptr;

    QFrame* Bevel1 = nullptr;  // frames the three lists
    QFrame* Bevel2 = nullptr;  // frames the motion picker
    QLabel* Label2 = nullptr;
    QComboBox* ComboBox1 = nullptr;  // actions
    QToolButton* SpeedButton4 = nullptr;
    QLabel* Label3 = nullptr;
    QComboBox* ComboBox2 = nullptr;  // conditions
    QToolButton* SpeedButton5 = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* cbox_dan = nullptr;  // step labels
    QToolButton* btn_dan = nullptr;

    QLineEdit* Edit3 = nullptr;  // the motion picker's command
    QLabel* Label4 = nullptr;
    QFrame* Panel1 = nullptr;
    QLabel* Image2 = nullptr;  // the motion picker's base drawing
    QLabel* Image1 = nullptr;  // its overlay

    QPushButton* save = nullptr;     // "しまう"
    QPushButton* Button1 = nullptr;  // "なまえをかえる"
    QPushButton* Button2 = nullptr;  // "キャンセル"
    QLineEdit* lfilename = nullptr;  // the path the editor was opened on
    TSaveDialog* SaveDialog1 = nullptr;

    QString kannum(long long number) const;

    // Opening, the editor's side: the path and name of the program, the window over `place` (the
    // main window's client area, so that no strip of the main window stays clickable beside it),
    // activation, then the program: the file `readFrom` with the caret at the end, or a new
    // program when `readFrom` is empty. A file that cannot be read is never offered as a blank
    // program under its name, which a save would write over it: the error box is shown, the
    // editor does not open, and the result is false.
    bool OpenProgram(const QString& path, const QString& name, const QRect& place, const QString& readFrom);
    // Shown in normal state with its client area at `place`, raised and active; the size stays
    // fixed at place's.
    void ShowOver(const QRect& place);
    // The program's path, where a save goes and what the editor was opened on, and its name.
    void SetProgramPath(const QString& path);
    void SetProgramName(const QString& name);
    // Selects line n (from 1) of the program; a number outside it selects nothing. A hidden
    // editor keeps the selection for when it opens; a shown one comes forward with the keyboard.
    void SelectLine(int n);

    // A new start of the program asked the main window forward, moving it by `moved`: an open
    // editor follows it and comes forward over it, the pad (while it is out) over both, with the
    // keyboard. False when the editor is not open.
    bool ComeForward(const QPoint& moved);

    // The editor is open on a program whose text differs from what was opened: the child's work,
    // not yet saved.
    bool HoldsEdits() const;
    // Before edits are thrown away the child is asked (in hiragana); true when there are none or
    // the child lets them go.
    bool MayDropEdits();
    // The main window takes another file: the editor goes, after the question when it holds
    // edits. False when the child keeps them: the editor comes forward and stays.
    bool PutAway();
    // "へんしゅう" while the editor is open: on the same `program`, or when the child keeps the
    // edits of another, the open editor comes forward as it is and the result is true.
    bool KeepsOpenEdit(const QString& program);

    // The motion picker: the pointer over the overlay and a button released over it.
    void Image1MouseMove(int x, int y);
    void Image1MouseUp();
    const QImage& PickerBase() const { return pickerBase_; }
    const QImage& PickerOverlay() const { return pickerOverlay_; }

    // Input modes. The design asks the input method for a mode per control; Linux input methods
    // offer no per-control kana mode, so the kana choices turn the input method on and record
    // the choice, and direct input turns it off.
    enum class InputMode { Hiragana = 0, Katakana = 1, Direct = 2 };
    InputMode Memo1Mode() const { return memoMode_; }
    InputMode Edit1Mode() const { return nameMode_; }
    void Memo1Enter();
    void Edit1Enter();
    void RadioGroup1Click();
    void RadioGroup2Click();

    // The alphabet strip: hover selects the character under the pointer, a click puts it into
    // Edit1. AlphabetCharAt gives the index of the character at x on the strip, 36 right of the
    // last one, where nothing is selected and a click inserts nothing.
    int AlphabetCharAt(int x) const;
    void AlphabetMouseMove(int x);
    void AlphabetClick();

    // "しまう", "なまえをかえる", "キャンセル".
    void saveClick();
    void Button1Click();
    void Button2Click();
    // The pointer over the window's free area.
    void FormMouseMove();
    // A window command by the design's numbers; true for a refused one (the size commands).
    bool WMSysCommand(unsigned command);

    // The placeholder scan, also run by the insertions and by the number pad.
    void Memo1Change();
    // The editor became the active window.
    void FormActivate();

    // Insertions from the lists (each trigger ends in one of the three clicks).
    void SpeedButton4Click();  // action
    void ComboBox1Click();
    bool ComboBox1KeyDown(QKeyEvent* event);
    void SpeedButton5Click();  // condition
    void ComboBox2Click();
    bool ComboBox2KeyDown(QKeyEvent* event);
    void btn_danClick();  // step label
    void cbox_danClick();
    bool cbox_danKeyDown(QKeyEvent* event);
    // The motion picker's command in Edit3, inserted like an action but without a scan.
    void InsertMotion();

    void SpeedButton1Click();  // cut lines
    void SpeedButton3Click();  // copy lines
    void SpeedButton2Click();  // paste before the line
    void SpeedButton7Click();  // delete character
    void SpeedButton8Click();  // new line
    void SpeedButton9Click();  // blank
    void SpeedButton6Click();  // number
    bool Memo1KeyDown(QKeyEvent* event);

    // The caret beside a bold placeholder types plain text.
    void TypePlain();
    // Undo (or redo) back to the last change of the text.
    void UndoStep(bool redo);
    void ShowMemo1Menu(const QPoint& at);
    // Memo1 disabled, without letting the focus wander to the next control meanwhile.
    void DisableMemo1();
    // The number pad went away after filling in its number: the editor takes the keyboard back.
    // ScanHeld was already cleared, so the window system's later activation leaves it alone.
    void TakeBackFromPad();

    // The program text from or to a file: Shift-JIS, CR LF. On failure false and *error says why.
    bool LoadProgramFile(const QString& path, QString* error);
    bool SaveProgramFile(const QString& path, QString* error) const;
    // What LoadProgramFile does once the file is read.
    void LoadProgram(const zorvik::ProgramText& program);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class LineEntry { Action, Condition, Motion };
    void InsertAtLine(const QString& entry, LineEntry kind);
    void SelectWholeLines();
    void ToClipboard(bool cut);
    void FormCreate();
    void SetProgramText(const QString& text, const std::vector<zorvik::KeptBytes>& kept = {});
    // What a save or rename may change before it writes, and putting it back when it writes
    // nothing.
    zorvik::SaveState TakeSaveState() const;
    void RestoreSaveState(const zorvik::SaveState& state);
    // Saves under the name in Edit1, in the folder of SaveDialog1's file; the windows follow
    // when it was written, else everything goes back to `before`.
    void SaveTo(const zorvik::SaveState& before);
    void ApplyInputMode(QWidget* control, InputMode mode);

    QImage pickerBase_;
    QImage pickerOverlay_;
    InputMode memoMode_ = InputMode::Hiragana;
    InputMode nameMode_ = InputMode::Direct;

    // A text field clicked while the window was not active: the activation that follows gives it
    // the keyboard.
    QPointer<QWidget> clickedWhileInactive_;
    // The text as it was opened, to tell the child's edits; and whether it came from a file (a
    // new program does not know what lies under its name).
    QString openedText_;
    bool openedFromFile_ = false;
    bool stylingPlaceholder_ = false;
    bool padHandedBack_ = false;
};

extern TForm2* Form2;
