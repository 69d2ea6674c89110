// A run seen from above, as a PNG: the course, the trail, the start and end pose. What the
// class run puts beside every child's name, and robotsim --picture.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "robot/Course.h"
#include "robot/CourseScene.h"

namespace zorvik::robot {

// An RGB picture with the few antialiased shapes a course needs, in pixels (y down).
class Raster {
public:
    Raster(int width, int height, Colour background);
    int Width() const { return width_; }
    int Height() const { return height_; }
    Colour At(int x, int y) const;

    void Box(double x0, double y0, double x1, double y1, Colour colour);
    void Line(double x0, double y0, double x1, double y1, double width, Colour colour);
    void Disc(double cx, double cy, double radius, Colour colour);
    void Ring(double cx, double cy, double radius, double width, Colour colour);

    std::string Png() const;

private:
    void Blend(int x, int y, Colour colour, double coverage);
    template <typename Cover>
    void Shade(double x0, double y0, double x1, double y1, Colour colour, Cover cover);
    int width_, height_;
    std::vector<std::uint8_t> rgb_;
};

// The largest side of a run's picture, in pixels.
inline constexpr int kPictureSide = 640;

Raster RunPicture(const Course& course, Pose start, Pose end, std::span<const Point> trail);

}  // namespace zorvik::robot
