#include "robot/Picture.h"

#include <algorithm>
#include <cmath>

#include <zlib.h>

#include "robot/Body.h"

namespace zorvik::robot {

namespace {

constexpr double kMargin = 8;   // px around the floor, as in the window

double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// How much of the pixel [i, i + 1) the span [a, b) covers.
double Overlap(int i, double a, double b) { return Clamp01(std::min(b, i + 1.0) - std::max(a, static_cast<double>(i))); }

void Put32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

void Chunk(std::string& out, const char* type, const std::string& data) {
    Put32(out, static_cast<std::uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    out += body;
    Put32(out, static_cast<std::uint32_t>(
                   crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

// Floor millimetres to the picture's pixels, y turned down.
struct View {
    double scale, height;
    double X(double x) const { return kMargin + x * scale; }
    double Y(double y) const { return kMargin + (height - y) * scale; }
};

void Paint(Raster& r, const View& v, const Shape& s) {
    const double pen = std::max(s.penPx, s.penMm * v.scale);
    switch (s.kind) {
        case Shape::Kind::Box:
            if (s.fill.a) r.Box(v.X(s.a.x), v.Y(s.b.y), v.X(s.b.x), v.Y(s.a.y), s.fill);
            if (s.pen.a) {
                const Point c[4] = {s.a, {s.b.x, s.a.y}, s.b, {s.a.x, s.b.y}};
                for (int i = 0; i < 4; ++i)
                    r.Line(v.X(c[i].x), v.Y(c[i].y), v.X(c[(i + 1) % 4].x), v.Y(c[(i + 1) % 4].y), pen, s.pen);
            }
            break;
        case Shape::Kind::Line: r.Line(v.X(s.a.x), v.Y(s.a.y), v.X(s.b.x), v.Y(s.b.y), pen, s.pen); break;
        case Shape::Kind::Disc:
            if (s.fill.a) r.Disc(v.X(s.a.x), v.Y(s.a.y), s.radius * v.scale, s.fill);
            if (s.pen.a) r.Ring(v.X(s.a.x), v.Y(s.a.y), s.radius * v.scale, pen, s.pen);
            break;
    }
}

// The chassis' disc and a line to its nose; the start as an outline only.
void Robot(Raster& r, const View& v, Pose pose, bool filled) {
    const double cx = v.X(pose.x), cy = v.Y(pose.y), radius = kBodyRadius * v.scale;
    const double a = pose.headingDeg * kPi / 180;
    Colour edge = kBodyEdgeColour, nose = kNoseColour;
    if (filled) {
        r.Disc(cx, cy, radius, kBodyColour);
    } else {
        edge.a = nose.a = 0xA0;
    }
    r.Ring(cx, cy, radius, 2, edge);
    r.Line(cx, cy, cx + radius * std::cos(a), cy - radius * std::sin(a), std::max(2.0, 0.25 * radius), nose);
}

}  // namespace

Raster::Raster(int width, int height, Colour background)
    : width_(std::max(1, width)), height_(std::max(1, height)), rgb_(static_cast<std::size_t>(width_) * height_ * 3) {
    for (std::size_t i = 0; i < rgb_.size(); i += 3) {
        rgb_[i] = background.r;
        rgb_[i + 1] = background.g;
        rgb_[i + 2] = background.b;
    }
}

Colour Raster::At(int x, int y) const {
    const std::uint8_t* p = &rgb_[(static_cast<std::size_t>(y) * width_ + x) * 3];
    return {p[0], p[1], p[2]};
}

void Raster::Blend(int x, int y, Colour c, double coverage) {
    const double k = coverage * c.a / 255.0;
    if (k <= 0) return;
    std::uint8_t* p = &rgb_[(static_cast<std::size_t>(y) * width_ + x) * 3];
    for (const auto& [channel, value] : {std::pair{0, c.r}, std::pair{1, c.g}, std::pair{2, c.b}})
        p[channel] = static_cast<std::uint8_t>(std::lround(p[channel] + (value - p[channel]) * k));
}

// Calls cover(x, y) for each pixel of the picture within [x0, x1] x [y0, y1] and blends by it.
template <typename Cover>
void Raster::Shade(double x0, double y0, double x1, double y1, Colour c, Cover cover) {
    const int left = std::max(0, static_cast<int>(std::floor(x0))), right = std::min(width_ - 1, static_cast<int>(x1));
    const int top = std::max(0, static_cast<int>(std::floor(y0))), bottom = std::min(height_ - 1, static_cast<int>(y1));
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) Blend(x, y, c, cover(x, y));
}

void Raster::Box(double x0, double y0, double x1, double y1, Colour c) {
    Shade(x0, y0, x1, y1, c, [&](int x, int y) { return Overlap(x, x0, x1) * Overlap(y, y0, y1); });
}

// A stroke with round ends: each pixel by its centre's distance from the segment.
void Raster::Line(double x0, double y0, double x1, double y1, double width, Colour c) {
    const double half = width / 2, reach = half + 1;
    const Segment s{{x0, y0}, {x1, y1}};
    Shade(std::min(x0, x1) - reach, std::min(y0, y1) - reach, std::max(x0, x1) + reach, std::max(y0, y1) + reach, c,
          [&](int x, int y) { return Clamp01(half + 0.5 - DistanceToSegment({x + 0.5, y + 0.5}, s)); });
}

void Raster::Disc(double cx, double cy, double radius, Colour c) {
    const double reach = radius + 1;
    Shade(cx - reach, cy - reach, cx + reach, cy + reach, c,
          [&](int x, int y) { return Clamp01(radius + 0.5 - std::hypot(x + 0.5 - cx, y + 0.5 - cy)); });
}

void Raster::Ring(double cx, double cy, double radius, double width, Colour c) {
    const double half = width / 2, reach = radius + half + 1;
    Shade(cx - reach, cy - reach, cx + reach, cy + reach, c, [&](int x, int y) {
        return Clamp01(half + 0.5 - std::fabs(std::hypot(x + 0.5 - cx, y + 0.5 - cy) - radius));
    });
}

std::string Raster::Png() const {
    std::string rows;
    rows.reserve(static_cast<std::size_t>(height_) * (width_ * 3 + 1));
    for (int y = 0; y < height_; ++y) {
        rows += '\0';   // no filter: the flat colours of a course compress well as they are
        rows.append(reinterpret_cast<const char*>(&rgb_[static_cast<std::size_t>(y) * width_ * 3]),
                    static_cast<std::size_t>(width_) * 3);
    }
    uLongf size = compressBound(static_cast<uLong>(rows.size()));
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(rows.data()),
              static_cast<uLong>(rows.size()), 9);
    packed.resize(size);
    std::string header;
    Put32(header, static_cast<std::uint32_t>(width_));
    Put32(header, static_cast<std::uint32_t>(height_));
    header += std::string("\x08\x02\x00\x00\x00", 5);   // 8 bits, RGB, deflate, no filter, no interlace
    std::string png = "\x89PNG\r\n\x1a\n";
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", packed);
    Chunk(png, "IEND", "");
    return png;
}

Raster RunPicture(const Course& course, Pose start, Pose end, std::span<const Point> trail) {
    const double w = std::max(1.0, course.width), h = std::max(1.0, course.height);
    const View v{(kPictureSide - 2 * kMargin) / std::max(w, h), h};
    Raster r(static_cast<int>(std::lround(w * v.scale + 2 * kMargin)),
             static_cast<int>(std::lround(h * v.scale + 2 * kMargin)), kBackdropColour);
    const CourseScene scene = SceneOf(course);
    for (const Shape& s : scene.ground) Paint(r, v, s);
    for (std::size_t i = 1; i < trail.size(); ++i)
        r.Line(v.X(trail[i - 1].x), v.Y(trail[i - 1].y), v.X(trail[i].x), v.Y(trail[i].y), kTrailWidthPx, kTrailColour);
    for (const Shape& s : scene.solids) Paint(r, v, s);
    Robot(r, v, start, false);
    Robot(r, v, end, true);
    return r;
}

}  // namespace zorvik::robot
