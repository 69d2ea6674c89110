#include "robot/Geometry.h"

#include <algorithm>

namespace zorvik::robot {

Point ClosestPoint(Point p, const Segment& s) {
    const Point d = s.b - s.a;
    const double len2 = Dot(d, d);
    const double t = len2 > 0 ? std::clamp(Dot(p - s.a, d) / len2, 0.0, 1.0) : 0.0;
    return s.a + t * d;
}

double DistanceToSegment(Point p, const Segment& s) {
    const Point q = ClosestPoint(p, s) - p;
    return std::sqrt(Dot(q, q));
}

namespace {

bool InsideSector(Point p, Point apex, Point axisDir, double cosHalf, double range) {
    const Point v = p - apex;
    const double len = std::sqrt(Dot(v, v));
    if (len > range) return false;
    return len == 0 || Dot(v, axisDir) >= cosHalf * len;
}

bool SegmentsCross(const Segment& s, Point p, Point q) {
    const Point r = s.b - s.a, e = q - p;
    const double den = Cross(r, e);
    if (den == 0) return false;  // parallel: the endpoint tests cover the touching cases
    const double t = Cross(p - s.a, e) / den, u = Cross(p - s.a, r) / den;
    return t >= 0 && t <= 1 && u >= 0 && u <= 1;
}

}  // namespace

Sector::Sector(Point apex_, double axis, double halfAngle)
    : apex(apex_),
      axisDir(Direction(axis)),
      edges{Direction(axis - halfAngle), Direction(axis + halfAngle)},
      cosHalf(std::cos(halfAngle)) {}

bool SegmentMeetsSector(const Segment& s, Point apex, double axis, double halfAngle, double range) {
    return SegmentMeetsSector(s, Sector(apex, axis, halfAngle), range);
}

bool SegmentMeetsSector(const Segment& s, const Sector& sector, double range) {
    const Point apex = sector.apex, axisDir = sector.axisDir;
    const double cosHalf = sector.cosHalf;
    if (InsideSector(s.a, apex, axisDir, cosHalf, range) || InsideSector(s.b, apex, axisDir, cosHalf, range))
        return true;
    for (const Point& edge : sector.edges)
        if (SegmentsCross(s, apex, apex + range * edge)) return true;
    // Entering and leaving through the arc alone: the segment's closest point to the apex then
    // lies inside the sector.
    const Point d = s.b - s.a;
    const double len2 = Dot(d, d);
    if (len2 == 0) return false;
    const double t = std::clamp(Dot(apex - s.a, d) / len2, 0.0, 1.0);
    return InsideSector(s.a + t * d, apex, axisDir, cosHalf, range);
}

void Block::AppendEdges(std::vector<Segment>& out) const {
    const double l = center.x - width / 2, r = center.x + width / 2;
    const double b = center.y - height / 2, t = center.y + height / 2;
    out.push_back({{l, b}, {r, b}});
    out.push_back({{r, b}, {r, t}});
    out.push_back({{r, t}, {l, t}});
    out.push_back({{l, t}, {l, b}});
}

bool SegmentsMeet(const Segment& s, const Segment& t) {
    if (SegmentsCross(s, t.a, t.b)) return true;
    // Parallel ones meet only where an end of one lies on the other.
    return DistanceToSegment(t.a, s) < 1e-9 || DistanceToSegment(t.b, s) < 1e-9 || DistanceToSegment(s.a, t) < 1e-9 ||
           DistanceToSegment(s.b, t) < 1e-9;
}

}  // namespace zorvik::robot
