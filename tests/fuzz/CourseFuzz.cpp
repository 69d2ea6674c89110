// The course reader on arbitrary file contents, and the body driven on whatever it accepts.
//
// Beyond memory safety: an accepted course keeps the reader's limits, its start lies on its
// floor, and a robot driven about on it never ends up closer into a wall than it began, nor
// with a pose that is not a number.

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "robot/Body.h"
#include "robot/Course.h"
#include "tests/fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zorvik::robot;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Course course;
    std::string error;
    if (!ParseCourse(text, course, error)) {
        FUZZ_CHECK(error.rfind("line ", 0) == 0, "error without its line: %s", error.c_str());
        return 0;
    }
    FUZZ_CHECK(course.width > 0 && course.height > 0, "floor %g x %g", course.width, course.height);
    FUZZ_CHECK(course.width <= kMaxCourseSide && course.height <= kMaxCourseSide, "floor too big");
    FUZZ_CHECK(course.walls.size() + course.blocks.size() + course.obstacles.size() <= kMaxCourseItems + 4,
               "too many items");
    FUZZ_CHECK(course.start.x >= 0 && course.start.x <= course.width && course.start.y >= 0 &&
                   course.start.y <= course.height,
               "start off the floor");

    std::vector<Segment> solids = course.walls;
    for (const Block& b : course.blocks) b.AppendEdges(solids);
    for (const Block& b : course.obstacles) b.AppendEdges(solids);
    Body body(size % 2 ? kHighGear : kLowGear, course.start);
    const double before = std::min(Clearance({course.start.x, course.start.y}, solids), kBodyRadius);
    // Efforts from the input's bytes: forward, backward, turning, in a few hundred steps.
    for (std::size_t i = 0; i < 200; ++i) {
        const double left = static_cast<std::int8_t>(data[i % size]) / 8.0;
        const double right = static_cast<std::int8_t>(data[(i * 7 + 3) % size]) / 8.0;
        body.Move(0.004, left, right, solids);
        const double echo = body.Echo(i % 2 == 0, solids);
        FUZZ_CHECK(echo >= 0 && echo <= 1, "echo %g", echo);
    }
    const Pose p = body.GetPose();
    FUZZ_CHECK(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.headingDeg), "pose not a number");
    FUZZ_CHECK(p.headingDeg >= 0 && p.headingDeg < 360, "heading %g", p.headingDeg);
    const double after = Clearance({p.x, p.y}, solids);
    FUZZ_CHECK(after >= before - 1e-6, "went into a wall: clearance %g, was %g", after, before);
    return 0;
}
