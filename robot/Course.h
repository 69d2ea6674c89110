// The floor the robot drives on: its size, walls, fixed blocks, blocks the user may move, and
// where the robot starts. Built in, or read from a course file a teacher writes by hand (its
// format is in docs/robot.md).
#pragma once

#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "robot/Geometry.h"

namespace zorvik::robot {

// Where the robot stands: millimetres, heading in degrees counter-clockwise from +x.
struct Pose {
    double x = 0, y = 0, headingDeg = 0;
};

// A round area the teacher sets as the task: reached when the chassis' centre lies inside.
struct Goal {
    Point center;
    double radius = 0;
    bool Holds(Point p) const { return std::hypot(p.x - center.x, p.y - center.y) <= radius; }
};

struct Course {
    std::string name;
    std::string title;              // the file's first comment line (UTF-8), else empty
    double width = 0, height = 0;
    std::vector<Segment> walls;     // the border's edges too
    std::vector<Block> blocks;      // fixed
    std::vector<Block> obstacles;   // the window lets the user move these
    Pose start;
    std::optional<Goal> goal;
};

// The courses every program knows, the walled box first (the default).
const std::vector<std::string_view>& BuiltinCourseNames();
// False when there is no built-in course of that name.
bool BuiltinCourse(std::string_view name, Course& course);

// Reads a course file's text. False with "line N: what is wrong" in `error` on the first fault.
bool ParseCourse(std::string_view text, Course& course, std::string& error);

// The course as a file ParseCourse reads back the same: the title as the first comment line,
// the four border walls as "border", numbers in their shortest exact form.
std::string WriteCourse(const Course& course);

// The four walls along the floor's edges, as "border" makes them; where they stand in `walls`,
// or npos.
std::vector<Segment> BorderWalls(double width, double height);
std::size_t FindBorder(const Course& course);

// Limits that keep a hand-written file from making the robot slow.
inline constexpr double kMaxCourseSide = 100'000;  // mm
inline constexpr std::size_t kMaxCourseItems = 2000;  // walls, blocks and obstacles together

}  // namespace zorvik::robot
