#include "app/CourseView.h"

#include <algorithm>
#include <cmath>

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "robot/RobotRun.h"
#include "platform/gui/Fonts.h"
#include "robot/Body.h"
#include "robot/CourseScene.h"

namespace zorvik::app {

namespace {

constexpr double kMargin = 8;        // px around the floor
constexpr double kWheelLength = 44;  // mm, the wheel's diameter seen from above
constexpr double kWheelWidth = 14;   // mm
constexpr double kTread = 8;         // mm between the tread's stripes
constexpr double kKnobOut = 18;      // mm beyond the rim
constexpr double kKnobRadius = 9;    // mm

QColor QtColour(robot::Colour c) { return QColor(c.r, c.g, c.b, c.a); }

const QColor kHand(0xF2, 0xC2, 0x9B);
const QColor kTrail = QtColour(robot::kTrailColour);
const QColor kBody = QtColour(robot::kBodyColour);
const QColor kBeamLit(0xFF, 0xE0, 0x40);

double Degrees(double radians) { return radians * 180 / robot::kPi; }
double Radians(double degrees) { return degrees * robot::kPi / 180; }

QPointF Local(double radius, double degrees) {
    return {radius * std::cos(Radians(degrees)), radius * std::sin(Radians(degrees))};
}

QRectF BlockRect(const robot::Block& b) {
    return {b.center.x - b.width / 2, b.center.y - b.height / 2, b.width, b.height};
}

bool Inside(const robot::Block& b, robot::Point p) {
    return std::fabs(p.x - b.center.x) <= b.width / 2 && std::fabs(p.y - b.center.y) <= b.height / 2;
}

QPen Cosmetic(const QColor& colour, double width, Qt::PenStyle style = Qt::SolidLine) {
    QPen pen(colour, width, style, Qt::RoundCap, Qt::RoundJoin);
    pen.setCosmetic(true);
    return pen;
}

}  // namespace

// The course's shapes as robotsim's pictures draw them, on the floor's transform.
void PaintShapes(QPainter& p, const std::vector<robot::Shape>& shapes, double scale) {
    for (const robot::Shape& s : shapes) {
        const double width = std::max(s.penPx, s.penMm * scale);
        p.setPen(s.pen.a ? Cosmetic(QtColour(s.pen), width) : QPen(Qt::NoPen));
        p.setBrush(s.fill.a ? QBrush(QtColour(s.fill)) : QBrush(Qt::NoBrush));
        switch (s.kind) {
            case robot::Shape::Kind::Box: p.drawRect(QRectF(QPointF(s.a.x, s.a.y), QPointF(s.b.x, s.b.y))); break;
            case robot::Shape::Kind::Line: p.drawLine(QPointF(s.a.x, s.a.y), QPointF(s.b.x, s.b.y)); break;
            case robot::Shape::Kind::Disc: p.drawEllipse(QPointF(s.a.x, s.a.y), s.radius, s.radius); break;
        }
    }
}

namespace {

// A receiver's cone, in the robot's own frame (x ahead, y to the left).
QPolygonF Beam(bool left) {
    const double side = left ? 1 : -1;
    const QPointF eye = Local(robot::kBodyRadius, side * robot::kReceiverMount);
    const double axis = side * robot::kReceiverAxis;
    QPolygonF cone;
    cone << eye;
    for (int i = 0; i <= 12; ++i) {
        const double a = axis - robot::kReceiverHalfAngle + i * (2 * robot::kReceiverHalfAngle / 12);
        cone << eye + Local(robot::kReceiverRange, a);
    }
    return cone;
}

// One wheel, in the robot's frame: its tyre, and stripes that roll along with it.
void DrawWheel(QPainter& p, double side, double rolled, double effort) {
    const double y = side * robot::kTrackWidth / 2;
    const QRectF tyre(-kWheelLength / 2, y - kWheelWidth / 2, kWheelLength, kWheelWidth);
    // Green forward, red backward, the stronger the more effort.
    const double share = std::min(std::fabs(effort), 16.0) / 16;
    const QColor tint = effort >= 0 ? QColor(0x30, 0xA0, 0x40) : QColor(0xD0, 0x40, 0x30);
    const QColor rubber(0x30, 0x30, 0x30);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgbF(rubber.redF() + (tint.redF() - rubber.redF()) * share,
                                rubber.greenF() + (tint.greenF() - rubber.greenF()) * share,
                                rubber.blueF() + (tint.blueF() - rubber.blueF()) * share));
    p.drawRoundedRect(tyre, 3, 3);
    p.setPen(Cosmetic(QColor(0xB0, 0xB0, 0xB0), 1.5));
    const double phase = std::fmod(rolled, kTread) + (rolled < 0 ? kTread : 0);
    for (double x = -kWheelLength / 2 + phase; x < kWheelLength / 2; x += kTread)
        p.drawLine(QPointF(x, y - kWheelWidth / 2 + 1), QPointF(x, y + kWheelWidth / 2 - 1));
}

}  // namespace

CourseView::CourseView(RobotRun& run, QWidget* parent) : QWidget(parent), run_(run) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
}

QTransform FloorToWidget(const robot::Course& c, QSizeF size) {
    const double w = std::max(1.0, c.width), h = std::max(1.0, c.height);
    const double s = std::min((size.width() - 2 * kMargin) / w, (size.height() - 2 * kMargin) / h);
    const double ox = (size.width() - w * s) / 2, oy = (size.height() - h * s) / 2;
    return QTransform(s, 0, 0, -s, ox, oy + h * s);
}

QTransform CourseView::FloorTransform() const { return FloorToWidget(run_.GetCourse(), size()); }

QPointF CourseView::ToWidget(robot::Point p) const { return FloorTransform().map(QPointF(p.x, p.y)); }

robot::Point CourseView::ToFloor(QPointF p) const {
    const QPointF f = FloorTransform().inverted().map(p);
    return {f.x(), f.y()};
}

robot::Point CourseView::KnobAt() {
    if (!run_.HasProgram()) return {};
    const robot::Pose pose = run_.Snapshot().pose;
    const QPointF k = Local(robot::kBodyRadius + kKnobOut, pose.headingDeg);
    return {pose.x + k.x(), pose.y + k.y()};
}

void CourseView::Forget() {
    trailDrawn_ = 0;
    trail_ = QImage();
}

void CourseView::DrawTrail(QPainter& painter, const QTransform& floor) {
    const robot::SimulationSnapshot s = run_.Snapshot();
    const auto& trail = s.trail;
    // The layer keeps what was drawn; a new run, a robot put down elsewhere or the trail's old
    // half let go starts it again.
    const bool fresh = trail_.size() != size() || trailTransform_ != floor || trail.size() < trailDrawn_ ||
                       trail.empty() || trail.front().x != trailFirst_.x || trail.front().y != trailFirst_.y;
    if (fresh) {
        trail_ = QImage(size(), QImage::Format_ARGB32_Premultiplied);
        trail_.fill(Qt::transparent);
        trailTransform_ = floor;
        trailDrawn_ = 0;
        if (!trail.empty()) trailFirst_ = trail.front();
    }
    if (trail.size() > trailDrawn_ + 1 || (trailDrawn_ == 0 && trail.size() > 1)) {
        QPainter layer(&trail_);
        layer.setRenderHint(QPainter::Antialiasing);
        layer.setTransform(floor);
        layer.setPen(Cosmetic(kTrail, robot::kTrailWidthPx));
        QPolygonF line;
        for (std::size_t i = trailDrawn_ == 0 ? 0 : trailDrawn_ - 1; i < trail.size(); ++i)
            line << QPointF(trail[i].x, trail[i].y);
        layer.drawPolyline(line);
        trailDrawn_ = trail.size();
    }
    painter.drawImage(0, 0, trail_);
}

void CourseView::paintEvent(QPaintEvent*) {
    ++frames_;
    QPainter p(this);
    p.fillRect(rect(), QtColour(robot::kBackdropColour));
    const robot::Course& c = run_.GetCourse();
    const QTransform floor = FloorTransform();
    const double scale = floor.m11();
    p.setRenderHint(QPainter::Antialiasing);

    // The floor with its grid and the goal, the trail, then what stands on the floor.
    const robot::CourseScene scene = robot::SceneOf(c);
    p.setTransform(floor);
    PaintShapes(p, scene.ground, scale);
    p.resetTransform();
    if (run_.HasProgram()) DrawTrail(p, floor);
    p.setTransform(floor);
    PaintShapes(p, scene.solids, scale);
    if (run_.Hand()) {
        const robot::Block hand{*run_.Hand(), robot::kHandSize, robot::kHandSize};
        p.setPen(Cosmetic(QColor(0x22, 0x22, 0x28), 1));
        p.setBrush(kHand);
        p.drawRoundedRect(BlockRect(hand), 18, 18);
    }

    if (run_.Hand()) {
        // Text stands upright, so it is placed in the widget's own frame.
        p.resetTransform();
        QFont f(QString::fromUtf8(kProportionalGothic));
        f.setPixelSize(std::max(10, static_cast<int>(40 * scale)));
        p.setFont(f);
        p.setPen(Qt::black);
        const QPointF at = floor.map(QPointF(run_.Hand()->x, run_.Hand()->y));
        p.drawText(QRectF(at.x() - 30, at.y() - 20, 60, 40), Qt::AlignCenter, QStringLiteral("て"));
        p.setTransform(floor);
    }

    if (!run_.HasProgram()) return;
    const robot::SimulationSnapshot s = run_.Snapshot();
    if (s.timeUs < lastTime_) lastTime_ = 0;
    const double seconds = (s.timeUs - lastTime_) / 1e6;
    lastTime_ = s.timeUs;
    const robot::Gear& gear = robot::GearFor(run_.Gear());
    leftTurn_ = std::fmod(leftTurn_ + robot::WheelSpeed(gear, s.leftEffort) * seconds, 1e6);
    rightTurn_ = std::fmod(rightTurn_ + robot::WheelSpeed(gear, s.rightEffort) * seconds, 1e6);

    p.setClipRect(QRectF(0, 0, c.width, c.height));   // the beams end at the floor's edge
    p.translate(s.pose.x, s.pose.y);
    p.rotate(s.pose.headingDeg);   // counter-clockwise on the floor: its y points up

    // The beams first, under the body, as the program sees: lit while the system code's last
    // look found that receiver seeing (so both lit is "まえだ"), with the reach of today's
    // "かんど" drawn across each: a wall within it is seen.
    const double reach = robot::ReachFor(s.program.need);
    for (bool left : {true, false}) {
        const bool lit = (s.program.seen & (left ? 1 : 2)) != 0;
        p.setPen(Cosmetic(lit ? QColor(0xE0, 0xA0, 0x00) : QColor(0x80, 0x80, 0x80, 120), 1,
                          lit ? Qt::SolidLine : Qt::DashLine));
        QColor fill = kBeamLit;
        fill.setAlphaF(0.6);
        p.setBrush(lit ? QBrush(fill) : QBrush(Qt::NoBrush));
        p.drawPolygon(Beam(left));
        const double side = left ? 1 : -1;
        const QPointF eye = Local(robot::kBodyRadius, side * robot::kReceiverMount);
        const double axis = side * robot::kReceiverAxis;
        QPolygonF arc;
        for (int i = 0; i <= 8; ++i)
            arc << eye + Local(reach, axis - robot::kReceiverHalfAngle + i * robot::kReceiverHalfAngle / 4);
        p.setPen(Cosmetic(QColor(0xC0, 0x60, 0x00), 2, Qt::DashLine));
        p.drawPolyline(arc);
    }

    p.setPen(Cosmetic(QtColour(robot::kBodyEdgeColour), 1.5));
    p.setBrush(kBody);
    p.drawEllipse(QPointF(0, 0), robot::kBodyRadius, robot::kBodyRadius);
    DrawWheel(p, 1, leftTurn_, s.leftEffort);
    DrawWheel(p, -1, rightTurn_, s.rightEffort);

    // Which way it faces: an arrow, and the knob that turns it.
    p.setPen(Qt::NoPen);
    p.setBrush(QtColour(robot::kNoseColour));
    p.drawPolygon(QPolygonF{QPointF(robot::kBodyRadius - 6, 0), QPointF(robot::kBodyRadius - 26, 14),
                            QPointF(robot::kBodyRadius - 26, -14)});
    p.setPen(Cosmetic(QtColour(robot::kNoseColour), 2));
    p.drawLine(QPointF(robot::kBodyRadius, 0), QPointF(robot::kBodyRadius + kKnobOut - kKnobRadius, 0));
    p.setBrush(QColor(0xFF, 0xFF, 0xFF));
    p.drawEllipse(QPointF(robot::kBodyRadius + kKnobOut, 0), kKnobRadius, kKnobRadius);

    // The diodes at the front, red while they flash; the receivers beside them.
    for (double side : {1.0, -1.0}) {
        p.setPen(Cosmetic(QColor(0x40, 0x10, 0x10), 1));
        p.setBrush(s.diodesFlashing ? QColor(0xFF, 0x30, 0x30) : QColor(0x60, 0x20, 0x20));
        p.drawEllipse(Local(robot::kBodyRadius - 8, side * 8), 5, 5);
        // A receiver's mark: green while the program's last look found it seeing.
        const bool seeing = (s.program.seen & (side > 0 ? 1 : 2)) != 0;
        p.setPen(Cosmetic(QColor(0x10, 0x10, 0x10), 1));
        p.setBrush(seeing ? QColor(0x20, 0xD0, 0x40) : QColor(0x20, 0x20, 0x20));
        const QPointF eye = Local(robot::kBodyRadius - 5, side * robot::kReceiverMount);
        p.drawRect(QRectF(eye.x() - 5, eye.y() - 5, 10, 10));
    }
}

void CourseView::mousePressEvent(QMouseEvent* event) {
    drag_ = Drag::None;
    if (event->button() != Qt::LeftButton) return;
    const robot::Point at = ToFloor(event->position());
    const double pixel = 1 / FloorTransform().m11();   // mm per pixel
    if (run_.HasProgram()) {
        const robot::Pose pose = run_.Snapshot().pose;
        const robot::Point knob = KnobAt();
        if (std::hypot(at.x - knob.x, at.y - knob.y) <= std::max(kKnobRadius + 4, 12 * pixel)) {
            drag_ = Drag::Turn;
            return;
        }
        if (std::hypot(at.x - pose.x, at.y - pose.y) <= robot::kBodyRadius) {
            drag_ = Drag::Robot;
            grip_ = robot::Point{pose.x, pose.y} - at;
            return;
        }
    }
    if (run_.Hand() && Inside({*run_.Hand(), robot::kHandSize, robot::kHandSize}, at)) {
        drag_ = Drag::Hand;
        grip_ = *run_.Hand() - at;
        return;
    }
    const auto& obstacles = run_.GetCourse().obstacles;
    for (std::size_t i = obstacles.size(); i-- > 0;) {
        if (!Inside(obstacles[i], at)) continue;
        drag_ = Drag::Obstacle;
        obstacle_ = i;
        grip_ = obstacles[i].center - at;
        return;
    }
}

void CourseView::mouseMoveEvent(QMouseEvent* event) {
    if (drag_ == Drag::None) return;
    const robot::Course& c = run_.GetCourse();
    const robot::Point at = ToFloor(event->position());
    const auto onFloor = [&c](robot::Point p) {
        return robot::Point{std::clamp(p.x, 0.0, c.width), std::clamp(p.y, 0.0, c.height)};
    };
    switch (drag_) {
        case Drag::Robot: {
            const robot::Pose pose = run_.Snapshot().pose;
            const robot::Point to = onFloor(at + grip_);
            run_.PlaceRobot({to.x, to.y, pose.headingDeg});
            break;
        }
        case Drag::Turn: {
            const robot::Pose pose = run_.Snapshot().pose;
            if (std::hypot(at.x - pose.x, at.y - pose.y) < 1) return;
            run_.PlaceRobot({pose.x, pose.y, Degrees(std::atan2(at.y - pose.y, at.x - pose.x))});
            break;
        }
        case Drag::Hand: run_.SetHand(onFloor(at + grip_)); break;
        case Drag::Obstacle: run_.MoveObstacle(obstacle_, onFloor(at + grip_)); break;
        case Drag::None: return;
    }
    emit Dragged();
    update();
}

void CourseView::mouseReleaseEvent(QMouseEvent*) { drag_ = Drag::None; }

LampRow::LampRow(QWidget* parent) : QWidget(parent) {}

void LampRow::SetPins(std::uint8_t levels, std::uint8_t outputs) {
    if (levels == levels_ && outputs == outputs_) return;
    levels_ = levels;
    outputs_ = outputs;
    update();
}

void LampRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double cell = width() / 4.0, r = std::min(cell, static_cast<double>(height())) / 2 - 3;
    for (int i = 0; i < 4; ++i) {
        const int bit = 3 - i;   // pins 5, 4, 3, 2 from the left
        const QPointF centre(cell * (i + 0.5), height() / 2.0);
        const bool output = (outputs_ >> bit) & 1, high = (levels_ >> bit) & 1;
        if (output) {
            p.setPen(QPen(QColor(0x60, 0x50, 0x10), 1.5));
            p.setBrush(high ? QColor(0xFF, 0xD8, 0x20) : QColor(0x70, 0x68, 0x50));
        } else {
            // What the program reads there: a switch that is on shows green.
            p.setPen(QPen(QColor(0x90, 0x90, 0x90), 1.5, Qt::DashLine));
            p.setBrush(high ? QBrush(QColor(0x90, 0xD8, 0x90)) : QBrush(Qt::NoBrush));
        }
        p.drawEllipse(centre, r, r);
    }
}

}  // namespace zorvik::app
