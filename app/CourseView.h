// The course seen from above, with the robot on it, and what the mouse does there: the robot's
// body is dragged to place it, the knob at its nose to turn it; obstacles and the hand are dragged
// about. Also the row of lamps on the connector's pins.
#pragma once

#include <cstdint>
#include <optional>

#include <QImage>
#include <QTransform>
#include <QWidget>

#include "robot/Course.h"
#include "robot/CourseScene.h"
#include "robot/Geometry.h"

class QPainter;

namespace zorvik::robot {
class RobotRun;
}

namespace zorvik::app {

using robot::RobotRun;

// The course's floor centred in a widget of `size`, a margin around it: millimetres (y up) to
// pixels.
QTransform FloorToWidget(const robot::Course& course, QSizeF size);

// The shapes of robot::SceneOf on a painter that maps floor millimetres, `scale` pixels to one.
void PaintShapes(QPainter& painter, const std::vector<robot::Shape>& shapes, double scale);

class CourseView : public QWidget {
    Q_OBJECT
public:
    CourseView(RobotRun& run, QWidget* parent = nullptr);

    // Floor millimetres to the widget's pixels and back (y points up on the floor).
    QPointF ToWidget(robot::Point p) const;
    robot::Point ToFloor(QPointF p) const;
    // Where the knob that turns the robot lies, on the floor.
    robot::Point KnobAt();

    // The trail is drawn from the first point again (a new run or course).
    void Forget();
    std::uint64_t FramesDrawn() const { return frames_; }

signals:
    void Dragged();   // the robot, an obstacle or the hand was moved by the mouse

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum class Drag { None, Robot, Turn, Hand, Obstacle };

    QTransform FloorTransform() const;
    void DrawTrail(QPainter& painter, const QTransform& floor);

    RobotRun& run_;
    Drag drag_ = Drag::None;
    std::size_t obstacle_ = 0;
    robot::Point grip_;   // the mouse's offset from what it drags
    QImage trail_;
    QTransform trailTransform_;
    std::size_t trailDrawn_ = 0;
    robot::Point trailFirst_;
    double leftTurn_ = 0, rightTurn_ = 0;   // how far each wheel has rolled, mm
    std::uint64_t lastTime_ = 0;
    std::uint64_t frames_ = 0;
};

// The four connector pins, 5 to 2: a lamp that lights while the program drives the pin high,
// a ring for a pin the program reads, green while it reads 1.
class LampRow : public QWidget {
    Q_OBJECT
public:
    explicit LampRow(QWidget* parent = nullptr);
    void SetPins(std::uint8_t levels, std::uint8_t outputs);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::uint8_t levels_ = 0, outputs_ = 0;
};

}  // namespace zorvik::app
