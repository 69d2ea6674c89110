// What a course looks like from above, as shapes on the floor in millimetres: the robot window
// paints them with Qt, robotsim's pictures with its own raster, so both show the same course.
#pragma once

#include <cstdint>
#include <vector>

#include "robot/Course.h"
#include "robot/Geometry.h"

namespace zorvik::robot {

struct Colour {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

inline constexpr Colour kBackdropColour{0x9A, 0xA4, 0xB0};   // around the floor
inline constexpr Colour kTrailColour{0x3A, 0x6E, 0xD8};
inline constexpr Colour kBodyColour{0xD8, 0xDC, 0xE4};
inline constexpr Colour kBodyEdgeColour{0x50, 0x58, 0x68};
inline constexpr Colour kNoseColour{0x20, 0x40, 0xA0};
inline constexpr double kTrailWidthPx = 2.5;

struct Shape {
    enum class Kind { Box, Line, Disc };
    Kind kind = Kind::Box;
    Point a, b;           // Box: lower left and upper right corner; Line: the ends; Disc: a = centre
    double radius = 0;    // Disc
    Colour fill{0, 0, 0, 0};   // alpha 0: not filled
    Colour pen{0, 0, 0, 0};    // alpha 0: no outline
    // The outline's width: penMm on the floor, but never thinner than penPx on the screen.
    double penMm = 0, penPx = 1;
};

struct CourseScene {
    std::vector<Shape> ground;   // under the trail: the floor, its grid, the goal
    std::vector<Shape> solids;   // over it: blocks, obstacles, walls
};

CourseScene SceneOf(const Course& course);

}  // namespace zorvik::robot
