// The course editor of the robot window ("コースを つくる"): a teacher draws walls, blocks and
// boxes to push on a floor, puts the start (also typed as numbers) and the goal, and saves it
// as a course file that "ファイル…" reads back. What it saves passes the course reader's checks,
// and a start where the robot does not fit is refused.
#pragma once

#include <optional>

#include <QWidget>

#include "robot/Course.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace zorvik::app {

// What the mouse makes on the floor.
enum class CourseTool { Wall, Block, Obstacle, Start, Goal, Erase };

// The course being made, drawn as the robot window draws a course; the mouse adds to it with
// the chosen tool, on a 10 mm grid.
class CourseEditView : public QWidget {
    Q_OBJECT
public:
    CourseEditView(robot::Course& course, QWidget* parent = nullptr);
    void SetTool(CourseTool tool) { tool_ = tool; }
    QPointF ToWidget(robot::Point p) const;

signals:
    void Changed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    robot::Point FloorAt(QPointF widget) const;   // on the floor, on the grid
    void Erase(robot::Point at);
    void Commit();

    robot::Course& course_;
    CourseTool tool_ = CourseTool::Wall;
    std::optional<robot::Point> from_;   // where the mouse went down, while it is held
    robot::Point to_;
};

class TCourseEditor : public QWidget {
    Q_OBJECT
public:
    explicit TCourseEditor(QWidget* parent = nullptr);

    QPushButton* ToolButtons[6] = {};   // in the order of CourseTool
    QLineEdit* TitleEdit = nullptr;     // the course's name in the course list
    QSpinBox* WidthBox = nullptr;
    QSpinBox* HeightBox = nullptr;
    QCheckBox* BorderBox = nullptr;     // walls along the floor's edges
    QSpinBox* StartX = nullptr;
    QSpinBox* StartY = nullptr;
    QSpinBox* StartHeading = nullptr;
    QSpinBox* GoalRadius = nullptr;
    QPushButton* BtnNew = nullptr;      // "あたらしく"
    QPushButton* BtnSave = nullptr;     // "ほぞん"
    QLabel* Status = nullptr;
    CourseEditView* View = nullptr;

    // Starts from `course` (the window's own, or a new floor).
    void Edit(const robot::Course& course);
    const robot::Course& GetCourse() const { return course_; }

    void ToolClick(int tool);
    void SizeChange();
    void BorderClick();
    void StartChange();
    void GoalRadiusChange();
    void TitleChange();
    void NewClick();
    void SaveClick();

private:
    void Build();
    void ShowCourse();   // the fields from course_
    void ViewChanged();

    robot::Course course_;
};

// Why the course cannot be saved (in hiragana), empty when it can: the course reader's checks
// on the text it would save, and a start where the robot fits.
QString CourseFault(const robot::Course& course);

}  // namespace zorvik::app
