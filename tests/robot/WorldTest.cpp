// Courses, the receivers' cones and the body's motion, without a program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "robot/Body.h"
#include "robot/Course.h"
#include "robot/Geometry.h"

namespace zorvik::robot {
namespace {

TEST(CourseFile, ReadsEveryKindOfLine) {
    Course c;
    std::string error;
    ASSERT_TRUE(ParseCourse("# a teacher's course\r\n"
                            "size 1000 800   # millimetres\n"
                            "\n"
                            "border\n"
                            "wall 500 0 500 400\n"
                            "block 100 600 200 100\n"
                            "obstacle 700 100 50.5 60\n"
                            "start 200 200 -90\n"
                            "goal 800 600 75\n",
                            c, error))
        << error;
    EXPECT_EQ(c.title, "a teacher's course");
    EXPECT_EQ(c.width, 1000);
    EXPECT_EQ(c.height, 800);
    EXPECT_EQ(c.walls.size(), 5u);
    ASSERT_EQ(c.blocks.size(), 1u);
    EXPECT_EQ(c.blocks[0].center.x, 200);   // given by its lower left corner
    EXPECT_EQ(c.blocks[0].center.y, 650);
    ASSERT_EQ(c.obstacles.size(), 1u);
    EXPECT_DOUBLE_EQ(c.obstacles[0].width, 50.5);
    EXPECT_EQ(c.start.headingDeg, -90);
    ASSERT_TRUE(c.goal);
    EXPECT_EQ(c.goal->center.x, 800);
    EXPECT_EQ(c.goal->radius, 75);
    EXPECT_TRUE(c.goal->Holds({800, 675}));
    EXPECT_FALSE(c.goal->Holds({800, 676}));
}

// What the editor saves reads back as the same course, the border as "border" wherever it
// stands among the walls; a title never spills onto a second line.
TEST(CourseFile, WrittenCoursesReadBackTheSame) {
    Course c;
    c.title = "三くみの\nホール";
    c.width = 1234.5;
    c.height = 900;
    c.walls = {{{10, 20}, {30, 40.25}}};
    for (const Segment& w : BorderWalls(c.width, c.height)) c.walls.push_back(w);
    c.walls.push_back({{0.1, 0.2}, {0.3, 1e-3}});
    c.blocks = {{{150, 250}, 100, 50}};
    c.obstacles = {{{600.5, 300}, 33, 41}};
    c.start = {200, 300.5, 271};
    c.goal = Goal{{1000, 700}, 99.5};
    const std::string text = WriteCourse(c);
    EXPECT_EQ(text.rfind("# 三くみの ホール\nsize 1234.5 900\nborder\n", 0), 0u) << text;
    Course back;
    std::string error;
    ASSERT_TRUE(ParseCourse(text, back, error)) << error << "\n" << text;
    EXPECT_EQ(back.title, "三くみの ホール");
    EXPECT_EQ(WriteCourse(back), text);
    EXPECT_EQ(back.walls.size(), 6u);
    EXPECT_NE(FindBorder(back), std::string::npos);
    EXPECT_EQ(back.blocks[0].center.x, 150);
    EXPECT_EQ(back.obstacles[0].center.x, 600.5);
    EXPECT_EQ(back.start.headingDeg, 271);
    ASSERT_TRUE(back.goal);
    EXPECT_EQ(back.goal->radius, 99.5);

    c.walls.erase(c.walls.begin() + 2);   // one border wall gone: the rest are plain walls
    EXPECT_EQ(WriteCourse(c).find("border"), std::string::npos);
    c.title.clear();
    c.goal.reset();
    EXPECT_EQ(WriteCourse(c).rfind("size ", 0), 0u);
    EXPECT_EQ(WriteCourse(c).find("goal"), std::string::npos);
}

struct BadCourse {
    const char* text;
    const char* error;
};

TEST(CourseFile, FaultsNameTheirLine) {
    const BadCourse cases[] = {
        {"size 100 100\nwal 0 0 1 1\n", "line 2: unknown word \"wal\""},
        {"size 100 100\n\nwall 0 0 1\n", "line 3: \"wall\" needs 4 numbers"},
        {"size 100 100\nstart 1 x 0\n", "line 2: \"x\" is not a number"},
        {"size 100 100\nsize 10 10\n", "line 2: \"size\" given twice"},
        {"# nothing\nborder\n", "line 2: \"size\" must come first"},
        {"# nothing\n", "line 1: no \"size\" line"},
        {"size 0 100\n", "line 1: the floor's width and height must be above 0"},
        {"size 100 100\nblock 0 0 -5 5\n", "line 2: a block's width and height must be above 0"},
        {"size 100 100\n\nstart 150 50 0\n", "line 3: the start lies outside the floor"},
        {"size 1e9 100\n", "line 1: \"1e9\" is not a number"},
        {"size nan 100\n", "line 1: \"nan\" is not a number"},
        {"size 100 100\nborder 3\n", "line 2: \"border\" takes no numbers"},
        {"size 100 100\ngoal 50 50 0\n", "line 2: the goal's radius must be above 0"},
        {"size 100 100\ngoal 50 50\n", "line 2: \"goal\" needs 3 numbers"},
        {"goal 150 50 10\nsize 100 100\n", "line 1: the goal's centre lies outside the floor"},
        {"size 100 100\ngoal 50 50 10\ngoal 50 50 10\n", "line 3: \"goal\" given twice"},
    };
    for (const BadCourse& bad : cases) {
        Course c;
        std::string error;
        EXPECT_FALSE(ParseCourse(bad.text, c, error)) << bad.text;
        EXPECT_EQ(error.rfind(bad.error, 0), 0u) << bad.text << " -> " << error;
    }
}

TEST(CourseFile, TooManyItemsAreRefused) {
    std::string text = "size 1000 1000\n";
    for (std::size_t i = 0; i <= kMaxCourseItems; ++i) text += "wall 0 0 1 1\n";
    Course c;
    std::string error;
    EXPECT_FALSE(ParseCourse(text, c, error));
    EXPECT_NE(error.find("too many"), std::string::npos) << error;
}

// Every built-in course starts the robot on its floor with room around it.
TEST(BuiltinCourses, StartClearOfEveryWallAndBlock) {
    ASSERT_EQ(BuiltinCourseNames().front(), "box");
    for (std::string_view name : {"box", "open", "corridor", "room"}) {
        Course c;
        ASSERT_TRUE(BuiltinCourse(name, c)) << name;
        std::vector<Segment> solids = c.walls;
        for (const Block& b : c.blocks) b.AppendEdges(solids);
        for (const Block& b : c.obstacles) b.AppendEdges(solids);
        EXPECT_GT(Clearance({c.start.x, c.start.y}, solids), kBodyRadius + 20) << name;
        EXPECT_EQ(c.walls.empty(), name == "open") << name;
    }
    Course c;
    EXPECT_FALSE(BuiltinCourse("nowhere", c));
}

struct SectorCase {
    const char* what;
    Segment s;
    bool meets;
};

// A receiver at the origin looking along +x, 20 degrees each side, 150 mm.
TEST(Sector, MeetsWhatLiesInRangeAndCone) {
    const SectorCase cases[] = {
        {"wall across, in range", {{100, -50}, {100, 50}}, true},
        {"wall across, beyond range", {{160, -50}, {160, 50}}, false},
        {"wall beside, outside the cone", {{0, 60}, {100, 60}}, false},
        {"crossing one edge of the cone", {{100, 20}, {100, 80}}, true},
        {"only its middle inside, through the arc", {{149, -5}, {149, 5}}, true},
        {"far ends outside, middle near", {{-500, 30}, {500, 30}}, true},
        {"behind", {{-100, -50}, {-100, 50}}, false},
        {"a point on the axis", {{120, 0}, {120, 0}}, true},
    };
    const double half = 20 * kPi / 180;
    for (const SectorCase& c : cases)
        EXPECT_EQ(SegmentMeetsSector(c.s, {0, 0}, 0, half, 150), c.meets) << c.what;
}

// The halving that asks the full test only near the nearest point gives the plain halving's
// bits, also where rounding could blur it: walls along the axes, ends on an edge, the eye on a
// wall's line or touching it, walls parallel to an edge, tiny and long walls.
TEST(Sector, TheShortHalvingGivesThePlainOnesBits) {
    std::mt19937_64 random(25);
    const auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
    int compared = 0, clear = 0;
    for (int i = 0; i < 200'000; ++i) {
        const Point eye{uniform(0, 2000), uniform(0, 2000)};
        const double axis = i % 7 == 0 ? (i % 4) * kPi / 2 - 15 * kPi / 180 : uniform(-kPi, kPi);
        const Sector sight(eye, axis, 20 * kPi / 180);
        Segment s{{uniform(0, 2000), uniform(0, 2000)}, {uniform(0, 2000), uniform(0, 2000)}};
        const Point near = eye + uniform(20, 190) * sight.axisDir;
        switch (i % 6) {
            case 0: s = {{near.x - uniform(0, 300), near.y}, {near.x + uniform(0, 300), near.y}}; break;
            case 1: s = {{near.x, near.y - uniform(0, 300)}, {near.x, near.y + uniform(0, 300)}}; break;
            case 2: s.a = eye + uniform(10, 199) * sight.edges[i % 2]; break;
            case 3: s = {eye + uniform(-300, -1) * (s.b - eye), s.b}; break;                 // the eye on its line
            case 4: s = {near, near + uniform(-500, 500) * sight.edges[(i / 6) % 2]}; break;  // along an edge
            case 5: s = {near, near + Point{uniform(-1e-3, 1e-3), uniform(-1e-3, 1e-3)}}; break;
        }
        const double range = kReceiverRange;
        if (!SegmentMeetsSector(s, sight, range)) continue;
        ++compared;
        const double plain = HalveToNearest(s, sight, range, true), shortHalving = HalveToNearest(s, sight, range);
        ASSERT_EQ(std::memcmp(&plain, &shortHalving, sizeof plain), 0)
            << i << ": " << plain << " vs " << shortHalving << " for (" << s.a.x << ", " << s.a.y << ")-(" << s.b.x
            << ", " << s.b.y << ") seen from (" << eye.x << ", " << eye.y << ") along " << axis;
        clear += plain < range;
    }
    EXPECT_GT(compared, 20'000);
    EXPECT_GT(clear, 10'000);
}

// A wall passed over as clearly beyond the receiver's reach is one the full test would not
// see either: among walls all round the eye, some along an edge's line beyond the reach (which
// the full test, by rounding, may see).
TEST(Sector, WhatIsClearlyBeyondIsNotSeen) {
    std::mt19937_64 random(84);
    const auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
    int beyond = 0;
    for (int i = 0; i < 200'000; ++i) {
        const Point eye{uniform(0, 2000), uniform(0, 2000)};
        const Sector sight(eye, i % 5 == 0 ? (i % 4) * kPi / 2 + 5 * kPi / 180 : uniform(-kPi, kPi), 20 * kPi / 180);
        const double range = uniform(1, kReceiverRange);
        Segment s{{uniform(-500, 2500), uniform(-500, 2500)}, {uniform(-500, 2500), uniform(-500, 2500)}};
        if (i % 3 == 0) {
            const Point along = sight.edges[i % 2];
            s = {eye + uniform(range, range + 3) * along, eye + uniform(range + 3, range + 900) * along};
        }
        if (!ClearlyBeyond(s, eye, range)) continue;
        ++beyond;
        ASSERT_FALSE(SegmentMeetsSector(s, sight, range)) << i;
    }
    EXPECT_GT(beyond, 50'000);
}

// A receiver that finds every solid clearly beyond its reach still does after moving, turning
// or both by anything short of what it was told: also with walls just beyond the reach's box
// and walls whose line runs close by the eye, moved right up to the limit or onto such a line.
TEST(Body, ASightClearOfEverySolidStaysClearAsFarAsItWasTold) {
    std::mt19937_64 random(12);
    const auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
    // Where the body puts the receiver.
    const auto eyeOf = [](const Pose& p, bool left) {
        const double h = std::fmod(p.headingDeg, 360.0) * kPi / 180;
        return Point{p.x, p.y} + kBodyRadius * Direction(h + (left ? 1 : -1) * (kReceiverMount * kPi / 180));
    };
    int clear = 0;
    for (int i = 0; i < 40'000; ++i) {
        const bool left = i % 2 == 0;
        const Pose pose{uniform(0, 2000), uniform(0, 2000), uniform(-360, 360)};
        const Point at{pose.x, pose.y}, eye = eyeOf(pose, left);
        std::vector<Segment> walls;
        for (int w = 0; w < 1 + i % 5; ++w) {
            const double far = kReceiverRange + kBodyRadius + 1 + uniform(0, i % 3 == 0 ? 2 : 300);
            const double along = uniform(-500, 500);
            switch ((i + w) % 4) {
                case 0: walls.push_back({{at.x + far, at.y + along}, {at.x + far, at.y + along + uniform(0, 900)}}); break;
                case 1: walls.push_back({{at.x + along, at.y - far}, {at.x + along + uniform(-900, 900), at.y - far}}); break;
                case 2: {   // its line close by the receiver, its ends far off
                    const Point d = Direction(uniform(-kPi, kPi)), n{-d.y, d.x};
                    const Point base = eye + uniform(-5, 5) * n;
                    walls.push_back({base + (far + 300) * d, base + (far + uniform(300, 900)) * d});
                    break;
                }
                default: walls.push_back({{at.x - far, at.y - far}, {at.x - far - uniform(0, 50), at.y - far - uniform(0, 50)}});
            }
        }
        const SolidSet solids(walls);
        double room = 0;
        ASSERT_EQ(Body(kLowGear, pose).SightDistance(left, solids, &room), kReceiverRange);
        if (room <= 0) continue;
        ++clear;
        std::vector<Pose> moves;
        // Spent on a shift in both coordinates and a turn of the eye on the rim.
        const double use = room * uniform(0.9, 0.99999), turnShare = i % 4 == 0 ? 0 : uniform(0, 1);
        const double shift = std::max(0.0, use * (1 - turnShare) - 1e-6), turn = use * turnShare / kBodyRadius;
        moves.push_back({pose.x + (i % 2 ? shift : -shift), pose.y + (i % 3 ? -shift : shift),
                         pose.headingDeg + (i % 5 ? turn : -turn) * 180 / kPi});
        // Straight onto a wall's line, where it would no longer be clearly beyond.
        for (const Segment& s : walls) {
            const Point d = s.b - s.a, n{-d.y / std::hypot(d.x, d.y), d.x / std::hypot(d.x, d.y)};
            const Point step = -Dot(eye - s.a, n) * n;
            if (std::max(std::fabs(step.x), std::fabs(step.y)) < room * 0.99999)
                moves.push_back({pose.x + step.x, pose.y + step.y, pose.headingDeg});
        }
        for (const Pose& moved : moves)
            for (const Segment& s : walls) ASSERT_TRUE(ClearlyBeyond(s, eyeOf(moved, left), kReceiverRange)) << i;
    }
    EXPECT_GT(clear, 10'000);
}

// A point whose room says every box stands more than the gap off still has them so after any
// shift short of the room, boxes a hair beyond the gap and shifts right up to the room included.
TEST(Geometry, BoxesStayApartAsFarAsTheRoomSays) {
    std::mt19937_64 random(5);
    const auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
    const double gap = kBodyRadius + 1e-6;
    int apart = 0;
    for (int i = 0; i < 20'000; ++i) {
        const Point p{uniform(-3000, 3000), uniform(-3000, 3000)};
        std::vector<Segment> walls;
        for (int w = 0; w < 1 + i % 4; ++w) {
            const double off = gap + (i % 3 == 0 ? uniform(0, 1e-6) : uniform(0, 100));
            const Point a = p + Point{w % 2 ? off : uniform(-300, 300), w % 2 ? uniform(-300, 300) : -off};
            walls.push_back({a, a + Point{w % 2 ? uniform(0, 400) : uniform(-400, 400), w % 2 ? uniform(-400, 400) : -uniform(0, 400)}});
        }
        const SolidSet solids(walls);
        const double room = BoxesApartFor(solids, p, gap);
        if (room <= 0) continue;
        ++apart;
        const double shift = room * (i % 2 ? 0.99999999 : uniform(0, 1));
        const Point q = p + Point{i % 4 < 2 ? shift : -shift, i % 3 ? shift : -shift};
        for (const Solid& s : solids.Solids())
            ASSERT_TRUE(s.lo.x > q.x + gap || s.hi.x < q.x - gap || s.lo.y > q.y + gap || s.hi.y < q.y - gap) << i;
    }
    EXPECT_GT(apart, 10'000);
}

TEST(Body, TheFastGearNeedsMoreEffortToStart) {
    EXPECT_EQ(WheelSpeed(kLowGear, 2), 0);
    EXPECT_GT(WheelSpeed(kLowGear, 3), 0);       // speed 1 of the slow gear moves
    EXPECT_EQ(WheelSpeed(kHighGear, 5), 0);
    EXPECT_GT(WheelSpeed(kHighGear, 6), 0);      // speed 1 of the fast gear moves
    EXPECT_EQ(WheelSpeed(kHighGear, 16), kHighGear.fullSpeed);
    EXPECT_EQ(WheelSpeed(kLowGear, -16), -kLowGear.fullSpeed);
    EXPECT_GT(kHighGear.fullSpeed, kLowGear.fullSpeed);
}

// Full power into a wall for a long time: the chassis stops at the wall and stays out of it, and
// it can still turn and drive away.
TEST(Body, WallsStopTheRobot) {
    const std::vector<Segment> wall{{{500, -1000}, {500, 1000}}, {{-1000, 300}, {1000, 300}}};
    for (double heading : {0.0, 30.0, 60.0, 89.0}) {
        Body body(kHighGear, {300, 100, heading});
        for (int i = 0; i < 5000; ++i) {
            body.Move(0.004, 16, 16, wall);
            ASSERT_GE(Clearance({body.GetPose().x, body.GetPose().y}, wall), kBodyRadius - 1e-6) << heading;
        }
        EXPECT_GT(Clearance({body.GetPose().x, body.GetPose().y}, wall), kBodyRadius - 1) << heading;
        EXPECT_LT(Clearance({body.GetPose().x, body.GetPose().y}, wall), kBodyRadius + 1) << heading;
    }
    Body body(kLowGear, {430, 100, 0});
    for (int i = 0; i < 500; ++i) body.Move(0.004, 16, 16, wall);
    EXPECT_NEAR(body.GetPose().x, 440, 1);
    for (int i = 0; i < 500; ++i) body.Move(0.004, -16, -16, wall);
    EXPECT_LT(body.GetPose().x, 300);
}

// A disc pushed into a wall: the part along the wall slides, less kWallFriction times the part
// into it, so straight in (and up to atan 0.3 = 17 degrees off) it stays put, pressing.
TEST(Body, SlidesAlongAWallAtASlantAndStaysPutStraightIn) {
    const std::vector<Segment> wall{{{500, -1000}, {500, 1000}}};
    for (double heading : {0.0, 10.0, 30.0, 60.0, -45.0}) {
        Body body(kLowGear, {500 - kBodyRadius - 0.01, 0, heading});
        for (int i = 0; i < 100; ++i) body.Move(0.004, 16, 16, wall);   // up to full speed
        const Pose before = body.GetPose();
        for (int i = 0; i < 250; ++i) body.Move(0.004, 16, 16, wall);   // one second
        const Pose after = body.GetPose();
        const double a = heading * kPi / 180;
        const double slide = std::max(0.0, std::fabs(std::sin(a)) - kWallFriction * std::cos(a)) * kLowGear.fullSpeed;
        EXPECT_NEAR(std::fabs(after.y - before.y), slide, 1.5) << heading;
        EXPECT_EQ(after.y - before.y >= 0, heading >= 0) << heading;
        EXPECT_NEAR(after.x, 500 - kBodyRadius, 0.01) << heading;
        EXPECT_TRUE(body.Pressing()) << heading;
        EXPECT_NEAR(after.headingDeg, std::fmod(heading + 360, 360), 1e-6) << "equal wheels turn nothing";
    }
    // Along a wall without pushing into it is no pressing; backing away neither.
    Body along(kLowGear, {500 - kBodyRadius, 0, 90});
    along.Move(0.004, 16, 16, wall);
    EXPECT_FALSE(along.Pressing());
    Body back(kLowGear, {500 - kBodyRadius, 0, 0});
    for (int i = 0; i < 50; ++i) back.Move(0.004, -16, -16, wall);
    EXPECT_FALSE(back.Pressing());
}

}  // namespace
}  // namespace zorvik::robot
