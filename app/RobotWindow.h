// The robot window of zor10 ("うごかしてみる"): the program of the image runs on the simulated
// robot, seen from above on a course, before any chip is written, beside the program's own text
// with the running step's lines lit. It draws what robot/ computes and runs the simulation in
// slices on the GUI thread, one per frame; a chip operation holds the slices (Suspend), so the
// writer's port traffic never meets simulator work. The window resizes (a projector's full
// screen too): the course grows with it, and so do the texts, the buttons and the side panel.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QString>
#include <QTimer>
#include <QWidget>

#include "robot/RobotRun.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace zorvik::app {

using robot::RobotRun;

class CourseView;
class TCourseEditor;
class LampRow;

// The source an image was translated from: the file (a ".z10" or ".mak"), its bytes as they
// were, and its text (UTF-8, "\n" lines). All empty when there is none.
struct ProgramSource {
    QString path;
    std::string bytes;
    std::string text;
};
// The source of `file`: the file itself when it is one, else the ".z10" (then ".mak") of the
// same name beside it, in any letter case.
ProgramSource SourceBeside(const QString& file);
// A source known only by its text (tests, benchmarks).
ProgramSource SourceText(std::string utf8);
std::vector<robot::SourceStep> StepsBeside(const QString& file);

// Why the window takes a new image: the texts of its status line differ.
enum class ImageEvent { Opened, Translated, Written, Failed };   // Failed: the translation

class TRobotForm : public QWidget {
    Q_OBJECT
public:
    explicit TRobotForm(QWidget* parent = nullptr);
    ~TRobotForm() override;

    QPushButton* BtnStart = nullptr;      // "はじめる"
    QPushButton* BtnPause = nullptr;      // "やすむ"
    QPushButton* BtnRestart = nullptr;    // "はじめから"
    QPushButton* BtnStepByStep = nullptr; // "１だんずつ": pause at every step change
    QPushButton* BtnNext = nullptr;       // "つぎへ": on to the next step change
    QPushButton* BtnTranslate = nullptr;  // "ほんやくして はじめから"
    QPushButton* BtnFullScreen = nullptr; // "おおきく" / "もとの おおきさ"
    QPushButton* SpeedButtons[4] = {};    // 1x 2x 5x 10x
    QComboBox* CourseBox = nullptr;       // the built-in courses, then "ファイル…"
    QPushButton* BtnHand = nullptr;       // a hand in front of the robot
    QPushButton* BtnCourseEditor = nullptr;   // "コースを つくる"
    TCourseEditor* CourseEditor = nullptr;    // made at its first opening
    QPushButton* KeyButtons[10] = {};     // the remote control's keys, index = key
    QPushButton* PinSwitches[4] = {};     // connector pins 5, 4, 3, 2
    QLabel* StepName = nullptr;           // the step the program is in, large
    QPlainTextEdit* Program = nullptr;    // the source, numbered as the translator numbers it
    QLabel* TimeLabel = nullptr;          // "じかん": the time in this step
    QLabel* TotalLabel = nullptr;         // "そうじかん": the time since the start or "そうじ０"
    QLabel* StateLabel = nullptr;         // "ぶつかっている", "おわりました", ...
    QLabel* Status = nullptr;
    CourseView* View = nullptr;
    LampRow* Lamps = nullptr;

    // A new image (the gear as the main window chooses it) and the source it came from: the
    // window starts it again from the beginning and says why. An image that holds no program
    // stops the window; after a translation that failed it says to mend the program.
    void TakeImage(const zorvik::ProgramImage& image, char gear, ProgramSource source, ImageEvent why);
    void DropImage(ImageEvent why = ImageEvent::Opened);
    // What the main window now has: its gear and its program's file. When they no longer match
    // the image the window runs, the window says so and offers to translate again.
    void SetGear(char gear);
    void SetMainProgram(const QString& file);
    // How "ほんやくして はじめから" translates: through the main window, which then hands the
    // window the new image (TakeImage) or the failure (DropImage).
    void SetTranslator(std::function<void()> translate);
    // A chip operation begins (true) or has ended (false): no slice runs meanwhile, and the
    // time it took is not the robot's.
    void Suspend(bool suspended);

    void StartClick();
    void PauseClick();
    void RestartClick();
    void StepByStepClick();
    void NextClick();
    void TranslateClick();
    void FullScreenClick();
    void SpeedClick(int index);
    void CourseChange(int index);
    void HandClick();
    void CourseEditorClick();
    void KeyDown(int key);
    void KeyUp();
    void PinClick();

    // One frame: the slice for the wall time since the last frame, then the drawing.
    void Frame();
    // The wall clock in microseconds (tests put a simulated one here).
    void SetClock(std::function<std::int64_t()> clock);

    RobotRun& Run() { return run_; }
    std::uint64_t FramesDrawn() const;
    // Why the image no longer is the main window's program (empty while it is).
    QString Stale() const;
    // The source line marked as the condition that fired, 0 when none is (any more).
    int MarkedLine() const { return markedLine_; }
    // The source lines lit as the running step's, from and to (0 when none).
    std::pair<int, int> LitLines() const { return lit_; }

    // A condition's line stays marked this long after its step change (wall time).
    static constexpr std::int64_t kMarkUs = 1'500'000;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Build();
    QWidget* BuildSide();
    void Scale(double scale);
    void ShowStepName(const QString& name);
    void FitStepName();
    void FillProgram();
    void ShowState();   // the labels, listing and lamps from the last snapshot
    void ShowLines(const robot::SimulationSnapshot& s);
    void ShowStale();
    void UpdateTimer();
    void UpdateTitle();
    void SetStatus(const QString& text);
    bool DigitKey(QKeyEvent* event, bool down);

    RobotRun run_;
    QTimer frames_;
    std::function<std::int64_t()> clock_;
    std::function<void()> translate_;
    std::int64_t lastFrame_ = 0;
    bool suspended_ = false;
    bool startAfterTranslation_ = false;
    ProgramSource source_;
    char imageGear_ = 'L', mainGear_ = 'L';
    QString mainFile_;
    QString status_;                // the last state said, shown under a stale warning
    std::uint32_t entriesShown_ = 0;
    std::int64_t markedAt_ = 0;
    int markedLine_ = 0;
    std::pair<int, int> lit_{0, 0};
    bool goalShown_ = false;
    bool endShown_ = false;
    bool heldShown_ = false;
    int courseIndex_ = 0;
    std::vector<robot::Course> courses_;   // one per item of CourseBox but the last
    QButtonGroup* speedGroup_ = nullptr;
    QWidget* side_ = nullptr;
    // A text and least size as the smallest window has them (0: none of its own).
    struct Grown {
        QWidget* widget;
        int pixels;
        QSize minimum;
    };
    std::vector<Grown> grown_;
    double scale_ = 0;   // none applied yet
    int stepPixels_ = 0;   // the step name's size unless it is too long for the panel
};

}  // namespace zorvik::app
