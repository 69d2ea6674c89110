// The floor the robot drives on: its size, walls, fixed blocks, blocks the user may move, and
// where the robot starts. Built in, or read from a course file a teacher writes by hand (its
// format is in docs/robot.md).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "robot/Geometry.h"

namespace zorvik::robot {

// Where the robot stands: millimetres, heading in degrees counter-clockwise from +x.
struct Pose {
    double x = 0, y = 0, headingDeg = 0;
};

struct Course {
    std::string name;
    double width = 0, height = 0;
    std::vector<Segment> walls;     // the border's edges too
    std::vector<Block> blocks;      // fixed
    std::vector<Block> obstacles;   // the window lets the user move these
    Pose start;
};

// The courses every program knows, the walled box first (the default).
const std::vector<std::string_view>& BuiltinCourseNames();
// False when there is no built-in course of that name.
bool BuiltinCourse(std::string_view name, Course& course);

// Reads a course file's text. False with "line N: what is wrong" in `error` on the first fault.
bool ParseCourse(std::string_view text, Course& course, std::string& error);

// Limits that keep a hand-written file from making the robot slow.
inline constexpr double kMaxCourseSide = 100'000;  // mm
inline constexpr std::size_t kMaxCourseItems = 2000;  // walls, blocks and obstacles together

}  // namespace zorvik::robot
