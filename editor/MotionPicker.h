// The motion picker: a top view of the robot in an oval. The pointer's direction from the robot
// picks the motion word, its distance the speed, and inside a two-number word the direction also
// lowers one of the two numbers. The command is a pure function of the pointer; the drawing is
// feedback only.
#pragma once

#include <QImage>
#include <QString>

namespace zorvik {

inline constexpr int kPickerWidth = 150;
inline constexpr int kPickerHeight = 140;

struct MotionReading {
    bool inReach = false;  // false: the pointer lies outside the reach circle; command is empty
    bool backward = false;  // one of the three backward words: the red mirror is drawn too
    QString command;
};

// The command for the pointer at (x, y), in picture pixels.
MotionReading ReadMotion(int x, int y);

// The robot in its oval, white on black outlines, facing up.
QImage MotionBaseDrawing();

// A copy of `base` with the feedback for the pointer at (x, y): nothing outside the reach circle,
// else the blue line and ring, and for a backward word their red mirror about x = 75.
QImage MotionOverlay(const QImage& base, int x, int y);

}  // namespace zorvik
