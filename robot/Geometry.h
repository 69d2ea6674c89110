// Plane geometry of the course floor: millimetres, origin at the floor's lower left corner, x to
// the right, y up, angles in radians counter-clockwise from +x.
#pragma once

#include <cmath>
#include <vector>

namespace zorvik::robot {

struct Point {
    double x = 0, y = 0;
};

inline Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
inline Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
inline Point operator*(double k, Point a) { return {k * a.x, k * a.y}; }
inline double Dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }
inline double Cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }
inline Point Direction(double angle) { return {std::cos(angle), std::sin(angle)}; }

struct Segment {
    Point a, b;
};

// The point of s closest to p, and the distance to it.
Point ClosestPoint(Point p, const Segment& s);
double DistanceToSegment(Point p, const Segment& s);

// Whether two segments cross or touch.
bool SegmentsMeet(const Segment& s, const Segment& t);

// Whether s meets the circular sector with its apex at `apex`, radius `range`, around the
// direction `axis` by `halfAngle` on each side (halfAngle below pi/2).
bool SegmentMeetsSector(const Segment& s, Point apex, double axis, double halfAngle, double range);

// The same sector with its directions worked out once, for asking about many segments and radii.
struct Sector {
    Sector(Point apex, double axis, double halfAngle);
    Point apex;
    Point axisDir, edges[2];   // unit directions: the axis, the two edges
    double cosHalf;
};
bool SegmentMeetsSector(const Segment& s, const Sector& sector, double range);

// An axis-parallel block: a box on the floor, a pile of books, a hand.
struct Block {
    Point center;
    double width = 0, height = 0;
    void AppendEdges(std::vector<Segment>& out) const;
};

}  // namespace zorvik::robot
