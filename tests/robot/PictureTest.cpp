// The pictures of runs: the course's shapes where they lie on the floor, the trail and the two
// poses over them, and a PNG that any reader takes (chunks, checksums, the pixels themselves).
#include <gtest/gtest.h>

#include <zlib.h>

#include <cmath>
#include <string>
#include <vector>

#include "robot/Body.h"
#include "robot/Course.h"
#include "robot/CourseScene.h"
#include "robot/Picture.h"

namespace zorvik::robot {
namespace {

Course TestCourse() {
    Course c;
    std::string error;
    EXPECT_TRUE(ParseCourse("size 1800 1200\nborder\nblock 800 300 200 300\nobstacle 1400 800 150 150\n"
                            "start 300 300 90\ngoal 300 1000 100\n",
                            c, error))
        << error;
    return c;
}

// Floor millimetres to the picture's pixel, as RunPicture places them (8 px margin).
struct Place {
    const Course& c;
    double Scale() const { return (kPictureSide - 16.0) / std::max(c.width, c.height); }
    Colour At(const Raster& r, double x, double y) const {
        return r.At(static_cast<int>(8 + x * Scale()), static_cast<int>(8 + (c.height - y) * Scale()));
    }
};

bool Same(Colour a, Colour b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

std::uint32_t Get32(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
    return v;
}

TEST(RunPicture, ShowsTheCourseTheTrailAndBothPoses) {
    const Course c = TestCourse();
    const std::vector<Point> trail = {{300, 300}, {300, 700}, {1500, 700}};
    const Raster r = RunPicture(c, {300, 300, 90}, {1500, 500, 0}, trail);
    const Place at{c};
    EXPECT_EQ(r.Width(), kPictureSide);
    EXPECT_EQ(r.Height(), static_cast<int>(std::lround(1200 * at.Scale() + 16)));
    const Colour floor = at.At(r, 150, 450), block = at.At(r, 900, 450), box = at.At(r, 1475, 875);
    EXPECT_TRUE(Same(r.At(2, 2), kBackdropColour));
    EXPECT_TRUE(Same(floor, {0xF4, 0xEF, 0xE2}));
    EXPECT_TRUE(Same(block, {0x8B, 0x6B, 0x4A}));
    EXPECT_TRUE(Same(box, {0xE0, 0x90, 0x2A}));
    EXPECT_TRUE(Same(at.At(r, 0, 600), {0x45, 0x45, 0x50})) << "the border wall";
    const Colour goal = at.At(r, 300, 1000);
    EXPECT_GT(goal.g, goal.r + 20) << "the goal is tinted green";
    EXPECT_TRUE(Same(at.At(r, 300, 500), kTrailColour));
    EXPECT_TRUE(Same(at.At(r, 1000, 700), kTrailColour));
    EXPECT_TRUE(Same(at.At(r, 1500, 500 - kBodyRadius / 2), kBodyColour)) << "the end pose, filled";
    EXPECT_TRUE(Same(at.At(r, 1500 + kBodyRadius * 0.8, 500), kNoseColour)) << "facing +x";
    EXPECT_TRUE(Same(at.At(r, 300 + kBodyRadius / 2, 300 - kBodyRadius / 2), floor)) << "the start, outlined";
    EXPECT_FALSE(Same(at.At(r, 300, 300 + kBodyRadius * 0.8), floor)) << "facing up";
}

TEST(RunPicture, IsAPngOfItsPixels) {
    const Course c = TestCourse();
    const Raster r = RunPicture(c, c.start, {1000, 900, 45}, std::vector<Point>{{300, 300}, {1000, 900}});
    const std::string png = r.Png();
    ASSERT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    std::string idat;
    std::vector<std::string> types;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::uint32_t length = Get32(png, at);
        const std::string body = png.substr(at + 4, 4 + length);
        types.push_back(body.substr(0, 4));
        EXPECT_EQ(Get32(png, at + 8 + length),
                  crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())))
            << types.back();
        if (types.back() == "IHDR") {
            EXPECT_EQ(Get32(body, 4), static_cast<std::uint32_t>(r.Width()));
            EXPECT_EQ(Get32(body, 8), static_cast<std::uint32_t>(r.Height()));
            EXPECT_EQ(body.substr(12), std::string("\x08\x02\x00\x00\x00", 5));
        }
        if (types.back() == "IDAT") idat += body.substr(4);
        at += 12 + length;
    }
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    const std::size_t stride = static_cast<std::size_t>(r.Width()) * 3 + 1;
    std::string rows(stride * r.Height(), '\0');
    uLongf size = static_cast<uLongf>(rows.size());
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(rows.data()), &size, reinterpret_cast<const Bytef*>(idat.data()),
                         static_cast<uLong>(idat.size())),
              Z_OK);
    ASSERT_EQ(size, rows.size());
    for (int y = 0; y < r.Height(); ++y) {
        ASSERT_EQ(rows[y * stride], '\0');
        for (int x = 0; x < r.Width(); ++x) {
            const Colour c = r.At(x, y);
            const char* p = &rows[y * stride + 1 + x * 3];
            ASSERT_TRUE(static_cast<unsigned char>(p[0]) == c.r && static_cast<unsigned char>(p[1]) == c.g &&
                        static_cast<unsigned char>(p[2]) == c.b)
                << x << "," << y;
        }
    }
}

}  // namespace
}  // namespace zorvik::robot
