// The main window of zor10: the file field, the object loader and its gauge, the robot picture's
// hints, the gear choice and the search for the writer board.
#pragma once

#include <memory>
#include <string>

#include <QString>
#include <QWidget>

#include "image/Gauge.h"
#include "image/ProgramImage.h"
#include "programmer/Link.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QToolButton;

namespace zorvik {
struct Translation;
class ImageBox;
class PortIo;
class RadioGroup;
class TextArea;
}  // namespace zorvik
namespace zorvik::app {
class TRobotForm;
enum class ImageEvent;
}  // namespace zorvik::app

// State of the main window's unit, alive for the whole run and used on the GUI thread only.
extern QString ProgramDir;      // the program's folder, ending in "/"
extern QString CurrentFile;     // full path of the source or object file worked on
extern QString CurrentName;     // the current source's name without folder and extension
extern QString SystemCodeFile;  // the translator's system-code file
extern QString GearArgument;    // " L" or " H", the translator's last argument
// The one program-memory image of the process.
extern zorvik::ProgramImage Image;
// The writer link; made by the main window from its port backend.
extern std::unique_ptr<zorvik::WriterLink> Link;

// Ends the process at once, with no clean-up of the writer's lines or of files. The default
// releases the port backend and calls _Exit; tests put their own here.
extern void (*EndProcess)(int status);

// A path names an existing file (not a folder) and holds no "*".
bool FileUsable(const QString& path);

// Where a running copy places itself when a new start asks it forward, for a screen of the given
// size: (width / 2 - 310, height / 2 - 190).
QPoint BringForwardPosition(const QSize& screen);

// Where the editor goes after a failed translation: `besideListing` pixels right of the main
// window's frame (mainFrame), so that the error listing stays readable; within `area`, moving the
// main window left (*mainAt) where both would not fit. Frames of the same size for both windows.
QPoint EditorBesideListing(const QRect& mainFrame, int besideListing, const QRect& area, QPoint* mainAt);

// The open dialog's settings, kept between uses like the design's dialog component.
struct OpenFileDialog {
    QString FileName;
    QString Filter;  // "name|patterns|name|patterns...", patterns separated by ";"
};

class TZor10Form1 : public QWidget {
    Q_OBJECT
public:
    // Uses the process's port backend and the running executable's path.
    explicit TZor10Form1(QWidget* parent = nullptr);
    // `executablePath` decides ProgramDir and the date label.
    TZor10Form1(zorvik::PortIo& io, const QString& executablePath, QWidget* parent = nullptr);
    ~TZor10Form1() override;

    // Controls, in the order of the design.
    QLineEdit* Edit1 = nullptr;
    QPushButton* Button12 = nullptr;
    QPushButton* OpenDialog = nullptr;
    QTimer* ChkPort = nullptr;
    QTimer* done = nullptr;
    QPushButton* Button3 = nullptr;
    QLabel* Ldate = nullptr;
    QFrame* PLevel = nullptr;
    QLabel* Level2 = nullptr;
    QLineEdit* Memo2 = nullptr;
    QLabel* level1 = nullptr;
    QLabel* Level3 = nullptr;
    QLabel* Level2Beside = nullptr;  // beyond the design: MAK's caption beside a narrow bar
    OpenFileDialog OpenDialog1;
    QPushButton* Button1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QPushButton* btnexit = nullptr;
    zorvik::TextArea* Memo1 = nullptr;
    QFrame* Bevel1 = nullptr;
    QFrame* Bevel2 = nullptr;
    QToolButton* BtnWrite = nullptr;
    zorvik::ImageBox* Image1 = nullptr;
    zorvik::ImageBox* Image2 = nullptr;
    zorvik::ImageBox* Image3 = nullptr;
    zorvik::ImageBox* Image4 = nullptr;
    zorvik::ImageBox* Image5 = nullptr;
    zorvik::ImageBox* Image6 = nullptr;
    zorvik::ImageBox* Image7 = nullptr;
    zorvik::ImageBox* Image8 = nullptr;
    zorvik::ImageBox* Image9 = nullptr;
    zorvik::ImageBox* Image10 = nullptr;
    QLabel* lbl1 = nullptr;
    QLabel* lbl2 = nullptr;
    QLabel* lbl3 = nullptr;
    QLabel* lbl4 = nullptr;
    QLabel* lbl5 = nullptr;
    QLabel* lbl6 = nullptr;
    QLabel* lbl7 = nullptr;
    zorvik::RadioGroup* RadioGroup2 = nullptr;
    // Beyond the design: opens the robot window, while the image holds a program.
    QPushButton* BtnRobot = nullptr;
    // The robot window, made when it is first opened.
    zorvik::app::TRobotForm* RobotForm = nullptr;

    // Handlers and published methods.
    void OpenDialogClick();
    void FormCreate();
    void BtnWriteClick();
    void Button2Click();
    void Button12Click();
    void SetPort();
    void ProgramMode();
    void RunMode();
    void FormActivate();  // the ChkPort tick
    void doneTimer();
    void Button1Click();
    void Edit1Change();
    // Translates the source `path` (the current file) and loads its object file.
    void Compile(const QString& path);
    // Loads the object file `path` into the image, listing it and drawing the gauge.
    void LoadObj(const QString& path);
    void btnexitClick();
    void Edit1Enter();
    void Edit1KeyDown(int key);
    void RadioGroup2Click();
    void Image2MouseMove();
    void Image1MouseMove();
    void Image3MouseMove();  // Image3 and Image5
    void Image4MouseMove();
    void Image6MouseMove();
    void Image7MouseMove();
    void Image8MouseMove();  // Image8 and Image9
    void Image10MouseMove();
    void Memo1MouseDown();
    void Memo1MouseMove();
    void FormMouseMove();
    void BtnRobotClick();

    // The window's system commands (the design's numbers: 0xF000-0xF008 size, 0xF020 minimise,
    // 0xF030 maximise, 0xF060 close, 0xF120 restore). Returns true for a refused command.
    bool WMSysCommand(unsigned command);

    // The gauge: all bars to Left 0, Width 0 and PLevel repainted; and one step for word j.
    void GaugeReset();
    void GaugeStep(int j);
    const zorvik::GaugeBars& Gauge() const { return gauge_; }

    // A new start asked this copy forward.
    void BringForward();
    // Places the window at the centre of the screen (before it is first shown).
    void PlaceAtScreenCentre();

    // The longest a translation may take (tests shorten it for a translator that never ends).
    unsigned TranslatorLimitMs;

    // True when the start-up checks refused to run (the process was asked to end).
    bool StartupRefused() const { return refused_; }

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The image may change within the scope: at the end of the outermost one the robot button
    // and the robot window follow what it holds.
    struct ImageScope {
        explicit ImageScope(TZor10Form1& form);
        ~ImageScope();
        TZor10Form1& form;
    };
    void RobotImage(zorvik::app::ImageEvent why);
    bool ImageRunnable() const;
    char GearLetter() const;

    void Build();
    // The file's text in the listing; *utf8 tells a file written as UTF-8 (said in the status line).
    bool LoadMemo1(const QString& path, bool* utf8 = nullptr);
    // The current file, chosen or typed, in Memo1 and an object file loaded: a source takes the
    // translate caption and gives its name to the field (a ".mak" one only when `nameMakSource`).
    void ShowCurrentFile(bool nameMakSource);
    // Compile's steps around the translation driver: the waiting state, a listing of errors, and
    // the object file written beside the source and loaded.
    void ShowTranslating(bool translating);
    void ShowTranslationErrors(const zorvik::Translation& translation);
    void TakeObjectFile(const zorvik::Translation& translation);
    // The translator's object file or listing in Memo1; false, after the error box, when it could
    // not be read.
    bool ShowMemo1Bytes(const zorvik::Translation& translation);
    void ApplyBar(QLabel* label, const zorvik::GaugeBar& bar);
    void PlaceMakCaption();
    void SelectEditorLine(int n);
    void ActivateSelf();

    zorvik::PortIo& io_;
    QString executablePath_;
    zorvik::GaugeBars gauge_;
    bool refused_ = false;
    int imageScopes_ = 0;
    bool translationFailed_ = false;
    // The image holds what the last load read from a file, whole; only such an image is written.
    bool imageLoaded_ = false;
};

extern TZor10Form1* Zor10Form1;
