#include "editor/MotionPicker.h"

#include <cmath>

#include <QPainter>

#include "editor/ProgramText.h"

namespace zorvik {

namespace {

constexpr int kPivotX = 75;
constexpr int kPivotY = 70;
constexpr double kReach = 69;
constexpr int kCentreX = 75;
constexpr int kCentreY = 75;
constexpr double kStopRadius = 15;
constexpr double kHalfTurn = 3.1416;
constexpr double kQuarterTurn = 1.5708;

// s reduced by k over d: s - (k * s div d), all values non-negative.
int Reduced(int s, int k, int d) { return s - (k * s) / d; }

QString Two(const QString& word, int first, int second) {
    return word + kannum(first) + QStringLiteral(" ， ") + kannum(second);
}

void DrawMark(QPainter& painter, const QColor& colour, int x, int y) {
    painter.setPen(QPen(colour, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawLine(kPivotX, kPivotY, x, y);
    painter.drawEllipse(QRect(QPoint(x - 5, y - 5), QPoint(x + 5, y + 5)));
}

}  // namespace

MotionReading ReadMotion(int x, int y) {
    MotionReading reading;
    const double dxPivot = x - kPivotX;
    const double dyPivot = y - kPivotY;
    if (std::sqrt(dxPivot * dxPivot + dyPivot * dyPivot) > kReach) return reading;
    reading.inReach = true;

    const double dx = x - kCentreX;
    const double dy = y - kCentreY;
    const double r = std::sqrt(dx * dx + dy * dy);
    double a;
    if (std::fabs(dy) > 0.00001) {
        a = std::atan(dx / dy);
    } else {
        a = x >= kCentreX ? kQuarterTurn : -kQuarterTurn;
    }
    if (x > kCentreX && y < kCentreY) a += kHalfTurn;
    if (x < kCentreX && y < kCentreY) a -= kHalfTurn;
    if (x == kCentreX && y < kCentreY) a = kHalfTurn;

    int s = static_cast<int>(std::trunc(r * 0.1 + 1));
    if (s > 7) s = 7;

    if (r < kStopRadius) {
        reading.command = QStringLiteral("とまれ");
        return reading;
    }
    const double abs = std::fabs(a);
    if (abs < 0.8) {
        const int k = static_cast<int>(std::trunc(abs * 8));
        reading.backward = true;
        reading.command = a >= 0 ? Two(QStringLiteral("こうしん  "), Reduced(s, k, 7), s)
                                 : Two(QStringLiteral("こうしん  "), s, Reduced(s, k, 7));
    } else if (abs < 1.19) {
        reading.backward = true;
        reading.command = (a >= 0 ? QStringLiteral("ひだりさがれ  ") : QStringLiteral("みぎさがれ  ")) + kannum(s);
    } else if (abs < 2.09) {
        const int k = static_cast<int>(std::trunc(abs * 100)) - 164;
        const int m = std::abs(k);
        if (a > 0) {
            reading.command = k < 0 ? Two(QStringLiteral("みぎまわれ  "), Reduced(s, m, 46), s)
                                    : Two(QStringLiteral("みぎまわれ  "), s, Reduced(s, m, 46));
        } else {
            reading.command = k < 0 ? Two(QStringLiteral("ひだりまわれ  "), s, Reduced(s, m, 46))
                                    : Two(QStringLiteral("ひだりまわれ  "), Reduced(s, m, 46), s);
        }
    } else if (abs < 2.4) {
        reading.command = (a > 0 ? QStringLiteral("みぎよれ  ") : QStringLiteral("ひだりよれ  ")) + kannum(s);
    } else {
        const int k = static_cast<int>(std::trunc((3.142 - abs) * 8));
        reading.command = a >= 0 ? Two(QStringLiteral("ぜんしん  "), s, Reduced(s, k, 7))
                                 : Two(QStringLiteral("ぜんしん  "), Reduced(s, k, 7), s);
    }
    return reading;
}

QImage MotionBaseDrawing() {
    QImage image(kPickerWidth, kPickerHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Rectangles and the ellipse span from the first corner up to, not including, the second,
    // as the design's canvas drew them.
    const auto box = [](int x1, int y1, int x2, int y2) { return QRect(x1, y1, x2 - x1, y2 - y1); };
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(box(0, 0, 150, 140)).adjusted(0, 0, -1, -1));
    painter.drawLine(55, 70, 95, 70);  // the axle, covered by the body between its sides
    painter.drawRect(box(60, 30, 90, 90).adjusted(0, 0, -1, -1));
    painter.drawRect(box(40, 60, 55, 80).adjusted(0, 0, -1, -1));  // left wheel
    painter.drawRect(box(95, 60, 110, 80).adjusted(0, 0, -1, -1));  // right wheel
    painter.setBrush(Qt::black);
    painter.drawRect(box(70, 30, 80, 40).adjusted(0, 0, -1, -1));  // the front mark
    return image;
}

QImage MotionOverlay(const QImage& base, int x, int y) {
    QImage overlay = base.copy();
    const MotionReading reading = ReadMotion(x, y);
    if (!reading.inReach) return overlay;
    QPainter painter(&overlay);
    painter.setRenderHint(QPainter::Antialiasing, false);
    DrawMark(painter, Qt::blue, x, y);
    if (reading.backward) DrawMark(painter, Qt::red, kPickerWidth - x, y);
    return overlay;
}

}  // namespace zorvik
