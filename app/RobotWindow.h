// The robot window of zor10 ("うごかしてみる"): the program of the image runs on the simulated
// robot, seen from above on a course, before any chip is written. It draws what robot/ computes
// and runs the simulation in slices on the GUI thread, one per frame; a chip operation holds the
// slices (Suspend), so the writer's port traffic never meets simulator work.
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
class QLineEdit;
class QListWidget;
class QPushButton;

namespace zorvik::app {

using robot::RobotRun;

class CourseView;
class TCourseEditor;
class LampRow;

// The step names of the source an object file was translated from (a ".z10", else a ".mak", of
// the same name beside it), empty when there is none.
std::vector<robot::SourceStep> StepsBeside(const QString& objectFile);

// Why the window takes a new image: the texts of its status line differ.
enum class ImageEvent { Opened, Translated, Written };

class TRobotForm : public QWidget {
    Q_OBJECT
public:
    explicit TRobotForm(QWidget* parent = nullptr);
    ~TRobotForm() override;

    QPushButton* BtnStart = nullptr;      // "はじめる"
    QPushButton* BtnPause = nullptr;      // "やすむ"
    QPushButton* BtnRestart = nullptr;    // "はじめから"
    QPushButton* SpeedButtons[4] = {};    // 1x 2x 5x 10x
    QComboBox* CourseBox = nullptr;       // the built-in courses, then "ファイル…"
    QPushButton* BtnHand = nullptr;       // a hand in front of the robot
    QPushButton* BtnCourseEditor = nullptr;   // "コースを つくる"
    TCourseEditor* CourseEditor = nullptr;    // made at its first opening
    QPushButton* KeyButtons[10] = {};     // the remote control's keys, index = key
    QPushButton* PinSwitches[4] = {};     // connector pins 5, 4, 3, 2
    QLabel* StepName = nullptr;           // the step the program is in, large
    QListWidget* StepList = nullptr;
    QLabel* TimeLabel = nullptr;
    QLineEdit* Status = nullptr;
    CourseView* View = nullptr;
    LampRow* Lamps = nullptr;

    // A new image (the gear as the main window chooses it): the window starts it again from the
    // beginning and says why. An image that holds no program stops the window.
    void TakeImage(const zorvik::ProgramImage& image, char gear, std::vector<robot::SourceStep> source,
                   ImageEvent why);
    void DropImage();   // no program any more
    void SetGear(char gear);
    // A chip operation begins (true) or has ended (false): no slice runs meanwhile, and the
    // time it took is not the robot's.
    void Suspend(bool suspended);

    void StartClick();
    void PauseClick();
    void RestartClick();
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

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Build();
    void FillSteps();
    void ShowState();   // the labels, list and lamps from the last snapshot
    void UpdateTimer();
    void SetStatus(const QString& text);
    bool DigitKey(QKeyEvent* event, bool down);

    RobotRun run_;
    QTimer frames_;
    std::function<std::int64_t()> clock_;
    std::int64_t lastFrame_ = 0;
    bool suspended_ = false;
    int shownStep_ = -2;
    bool goalShown_ = false;
    int courseIndex_ = 0;
    std::vector<robot::Course> courses_;   // one per item of CourseBox but the last
    QButtonGroup* speedGroup_ = nullptr;
};

}  // namespace zorvik::app
