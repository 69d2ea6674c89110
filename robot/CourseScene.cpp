#include "robot/CourseScene.h"

namespace zorvik::robot {

namespace {

constexpr Colour kFloor{0xF4, 0xEF, 0xE2};
constexpr Colour kGrid{0xE2, 0xDA, 0xC6};
constexpr Colour kWall{0x45, 0x45, 0x50};
constexpr Colour kBlockEdge{0x22, 0x22, 0x28};
constexpr Colour kBlock{0x8B, 0x6B, 0x4A};
constexpr Colour kObstacle{0xE0, 0x90, 0x2A};
constexpr Colour kGoalFill{0x40, 0xC0, 0x60, 0x70};
constexpr Colour kGoalEdge{0x1E, 0x80, 0x38};
constexpr double kGridStep = 100;   // mm: a line every 10 cm shows the floor's size
constexpr double kWallMm = 10;

Shape Box(const Block& b, Colour fill) {
    Shape s;
    s.a = {b.center.x - b.width / 2, b.center.y - b.height / 2};
    s.b = {b.center.x + b.width / 2, b.center.y + b.height / 2};
    s.fill = fill;
    s.pen = kBlockEdge;
    return s;
}

Shape Line(Point a, Point b, Colour pen, double penMm, double penPx) {
    Shape s;
    s.kind = Shape::Kind::Line;
    s.a = a;
    s.b = b;
    s.pen = pen;
    s.penMm = penMm;
    s.penPx = penPx;
    return s;
}

}  // namespace

CourseScene SceneOf(const Course& c) {
    CourseScene scene;
    Shape floor;
    floor.b = {c.width, c.height};
    floor.fill = kFloor;
    scene.ground.push_back(floor);
    for (double x = kGridStep; x < c.width; x += kGridStep) scene.ground.push_back(Line({x, 0}, {x, c.height}, kGrid, 0, 1));
    for (double y = kGridStep; y < c.height; y += kGridStep) scene.ground.push_back(Line({0, y}, {c.width, y}, kGrid, 0, 1));
    if (c.goal) {
        Shape goal;
        goal.kind = Shape::Kind::Disc;
        goal.a = c.goal->center;
        goal.radius = c.goal->radius;
        goal.fill = kGoalFill;
        goal.pen = kGoalEdge;
        goal.penPx = 2;
        scene.ground.push_back(goal);
    }
    for (const Block& b : c.blocks) scene.solids.push_back(Box(b, kBlock));
    for (const Block& b : c.obstacles) scene.solids.push_back(Box(b, kObstacle));
    for (const Segment& w : c.walls) scene.solids.push_back(Line(w.a, w.b, kWall, kWallMm, 3));
    return scene;
}

}  // namespace zorvik::robot
