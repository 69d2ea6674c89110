// Plane geometry of the course floor: millimetres, origin at the floor's lower left corner, x to
// the right, y up, angles in radians counter-clockwise from +x.
#pragma once

#include <cmath>
#include <cstdint>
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

// What a sector sees of one segment, for asking about many radii up to `maxRange` (the
// receivers halve down to the nearest point): what does not depend on the radius is worked out
// once, and the answers are those of the plain test, bit for bit.
class SegmentInSector {
public:
    SegmentInSector(const Segment& s, const Sector& sector, double maxRange)
        : sector_(sector), dir_(s.b - s.a), fromA_(sector.apex - s.a), crossFromA_(Cross(fromA_, dir_)) {
        a_ = Look(s.a, maxRange);
        b_ = Look(s.b, maxRange);
        // Entering and leaving through the arc alone: the segment's closest point to the apex
        // then lies inside the sector.
        const double len2 = Dot(dir_, dir_);
        if (len2 != 0) {
            const double t = Dot(fromA_, dir_) / len2;
            closest_ = Look(s.a + (t < 0 ? 0.0 : t > 1 ? 1.0 : t) * dir_, maxRange);
        }
    }
    bool Meets(double range) const {
        if (a_.Inside(range) || b_.Inside(range)) return true;
        // Crossing an edge of the sector (parallel: the ends' tests cover the touching cases).
        for (const Point& edge : sector_.edges) {
            const Point e = (sector_.apex + range * edge) - sector_.apex;
            const double den = Cross(dir_, e);
            if (den == 0) continue;
            const double t = Cross(fromA_, e) / den, u = crossFromA_ / den;
            if (t >= 0 && t <= 1 && u >= 0 && u <= 1) return true;
        }
        return closest_.Inside(range);
    }

private:
    // A point of the segment lies in the sector of a radius when it is no farther than that from
    // the apex and within the cone.
    struct Seen {
        double distance = 1e300;
        bool inCone = false;
        bool Inside(double range) const { return distance <= range && inCone; }
    };
    Seen Look(Point p, double maxRange) const {
        const Point v = p - sector_.apex;
        const double len2 = Dot(v, v);
        // Beyond maxRange with room to spare for the rounding of the root and of the square, the
        // distance compares greater than every radius asked: no root needed.
        if (len2 > maxRange * maxRange * (1 + 1e-12)) return {};
        const double len = std::sqrt(len2);
        return {len, len == 0 || Dot(v, sector_.axisDir) >= sector_.cosHalf * len};
    }
    const Sector& sector_;
    Point dir_;             // the segment's b - a
    Point fromA_;           // the apex - a
    double crossFromA_;     // Cross(fromA_, dir_)
    Seen a_, b_, closest_;  // the ends and the point nearest the apex (none for a point)
};

// A segment with what the quick tests ask of it every look (its bounding box, its direction,
// the least cross product that keeps its line off a point) worked out once.
struct Solid {
    explicit Solid(const Segment& segment);
    Segment s;
    Point lo, hi;     // the bounding box's corners
    Point d;          // s.b - s.a
    double dSize;     // |d.x| + |d.y|
    double lineGap;   // 1e-3 * dSize
};

// The walls, blocks, obstacles and the hand the robot meets and sees, with their quick-test
// data; made again only when one of them moves.
class SolidSet {
public:
    SolidSet() = default;
    SolidSet(std::vector<Segment> segments);   // (implicit: any list of segments will do)
    const std::vector<Segment>& Segments() const { return segments_; }
    const std::vector<Solid>& Solids() const { return solids_; }
    // The same for every copy of one set, another for every set made anew (for what is worked
    // out from them and kept).
    std::uint64_t Id() const { return id_; }

private:
    std::vector<Segment> segments_;
    std::vector<Solid> solids_;
    std::uint64_t id_ = 0;
};

// Whether `s` lies clearly beyond any sector of `range` around `apex`: its bounding box more
// than a millimetre beyond that of the circle, and its line not passing through the apex (a
// segment along an edge's line is the one case rounding could make the crossing test see from
// afar). Then SegmentMeetsSector is false, whatever the sector's directions.
bool ClearlyBeyond(const Segment& s, Point apex, double range);
inline bool ClearlyBeyond(const Solid& s, Point apex, double range) {
    const double reach = range + 1;   // mm
    const Point p = apex;
    const bool apart = s.lo.x > p.x + reach || s.hi.x < p.x - reach || s.lo.y > p.y + reach || s.hi.y < p.y - reach;
    // Its line a micrometre or more from the apex (the plain sum of the direction's parts is at
    // least its length).
    return apart && std::fabs(Cross(p - s.s.a, s.d)) >= s.lineGap;
}

// How far (in either coordinate) `p` may move and still have every solid's box more than
// `gap` away in x or in y (rounding taken in); 0 or less when one is not now.
double BoxesApartFor(const SolidSet& solids, Point p, double gap);

// How far (in either coordinate) `apex` may move and still find every solid ClearlyBeyond
// for `range` (rounding taken in); 0 or less when one is not now.
double ClearlyBeyondFor(const SolidSet& solids, Point apex, double range);

// How far from the apex `s` first meets the sector, found by halving [0, range] twelve times
// (`s` meets the sector of `range`). Where the nearest point of s inside the cone can be worked
// out plainly and rounding cannot blur the test around it (the ends clear of the edges' lines,
// s not nearly parallel to an edge, the apex not close to s), the test is asked only for radii
// close to that point: farther off its answer is known. `plain` asks it at every step; both
// give the same bits.
double HalveToNearest(const Segment& s, const Sector& sector, double range, bool plain = false);
// The same with `seen` made for `s`, `sector` and `range` already at hand.
double HalveToNearest(const Segment& s, const Sector& sector, const SegmentInSector& seen, double range,
                      bool plain = false);

// An axis-parallel block: a box on the floor, a pile of books, a hand.
struct Block {
    Point center;
    double width = 0, height = 0;
    void AppendEdges(std::vector<Segment>& out) const;
};

}  // namespace zorvik::robot
