#include "robot/Geometry.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <utility>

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

bool SegmentsCross(const Segment& s, Point p, Point q) {
    const Point r = s.b - s.a, e = q - p;
    const double den = Cross(r, e);
    if (den == 0) return false;  // parallel: the endpoint tests cover the touching cases
    const double t = Cross(p - s.a, e) / den, u = Cross(p - s.a, r) / den;
    return t >= 0 && t <= 1 && u >= 0 && u <= 1;
}

// The receivers ask with one half angle all the time: its cosine is worked out once.
double CosineOf(double angle) {
    thread_local double last = std::numeric_limits<double>::quiet_NaN(), cosine = 0;
    if (angle != last) {
        last = angle;
        cosine = std::cos(angle);
    }
    return cosine;
}

}  // namespace

Sector::Sector(Point apex_, double axis, double halfAngle)
    : apex(apex_),
      axisDir(Direction(axis)),
      edges{Direction(axis - halfAngle), Direction(axis + halfAngle)},
      cosHalf(CosineOf(halfAngle)) {}

bool SegmentMeetsSector(const Segment& s, Point apex, double axis, double halfAngle, double range) {
    return SegmentMeetsSector(s, Sector(apex, axis, halfAngle), range);
}

bool SegmentMeetsSector(const Segment& s, const Sector& sector, double range) {
    return SegmentInSector(s, sector, range).Meets(range);
}

namespace {

// The nearest point of s inside the sector's cone, when s meets the cone clearly (see
// HalveToNearest); a negative number otherwise.
double NearestInCone(const Segment& s, const Sector& sector) {
    constexpr double kClear = 1e-6;   // of the lengths involved
    const Point g = s.a - sector.apex, d = s.b - s.a;
    const double length = std::sqrt(Dot(d, d));
    if (length == 0) return -1;
    // Inside the cone: counter-clockwise of the first edge and clockwise of the second. Each is
    // a linear condition along s, which clips it to [t0, t1].
    double t0 = 0, t1 = 1;
    const Point h = s.b - sector.apex;
    // (The root is rounded correctly, so the root of the larger square is the larger root.)
    const double reach = std::sqrt(std::max(Dot(g, g), Dot(h, h)));
    for (int k = 0; k < 2; ++k) {
        const Point e = sector.edges[k];
        const double sign = k == 0 ? 1 : -1;
        const double atA = sign * Cross(e, g), atB = sign * Cross(e, h), slope = sign * Cross(e, d);
        if (std::fabs(atA) < kClear * reach || std::fabs(atB) < kClear * reach || std::fabs(slope) < kClear * length)
            return -1;
        const double cut = -atA / slope;
        if (slope > 0) t0 = std::max(t0, cut);
        else t1 = std::min(t1, cut);
    }
    if (t0 > t1) return -1;
    const double foot = std::clamp(-Dot(g, d) / Dot(d, d), t0, t1);
    const Point nearest = g + foot * d;
    const double distance = std::sqrt(Dot(nearest, nearest));
    return distance < kClear * reach + 1e-6 ? -1 : distance;
}

}  // namespace

Solid::Solid(const Segment& segment)
    : s(segment),
      lo{std::min(s.a.x, s.b.x), std::min(s.a.y, s.b.y)},
      hi{std::max(s.a.x, s.b.x), std::max(s.a.y, s.b.y)},
      d(s.b - s.a),
      dSize(std::fabs(d.x) + std::fabs(d.y)),
      lineGap(1e-3 * dSize) {}

SolidSet::SolidSet(std::vector<Segment> segments) : segments_(std::move(segments)) {
    static std::atomic<std::uint64_t> made{0};
    id_ = ++made;
    solids_.reserve(segments_.size());
    for (const Segment& s : segments_) solids_.emplace_back(s);
}

bool ClearlyBeyond(const Segment& s, Point apex, double range) { return ClearlyBeyond(Solid(s), apex, range); }

double BoxesApartFor(const SolidSet& solids, Point p, double gap) {
    // The box test's sums p + gap, rounded, here and there.
    const double rounding = 0x1p-51 * (std::fabs(p.x) + std::fabs(p.y) + 2 * gap);
    double room = 1e300;
    for (const Solid& s : solids.Solids())
        room = std::min(room, std::max({s.lo.x - (p.x + gap), (p.x - gap) - s.hi.x, s.lo.y - (p.y + gap),
                                        (p.y - gap) - s.hi.y}) - rounding);
    return room * (1 - 1e-9);
}

double ClearlyBeyondFor(const SolidSet& solids, Point p, double range) {
    const double reach = range + 1;   // as ClearlyBeyond has it
    // The box test's sums p + reach, rounded, here and there.
    const double boxRounding = 0x1p-51 * (std::fabs(p.x) + std::fabs(p.y) + 2 * reach);
    double room = 1e300;
    for (const Solid& s : solids.Solids()) {
        // The widest of the gaps that keep its box apart, and how far the apex can go before its
        // line comes within ClearlyBeyond's micrometre (a shift changes the cross product by
        // at most the shift times dSize).
        const double apart = std::max({s.lo.x - (p.x + reach), (p.x - reach) - s.hi.x, s.lo.y - (p.y + reach),
                                       (p.y - reach) - s.hi.y}) - boxRounding;
        const Point v = p - s.s.a;
        const double cross = std::fabs(Cross(v, s.d)) - s.lineGap - 0x1p-50 * (std::fabs(v.x) + std::fabs(v.y)) * s.dSize;
        const double line = s.dSize > 0 ? cross / s.dSize : 1e300;
        room = std::min({room, apart, line});
    }
    return room * (1 - 1e-9);
}

double HalveToNearest(const Segment& s, const Sector& sector, double range, bool plain) {
    return HalveToNearest(s, sector, SegmentInSector(s, sector, range), range, plain);
}

double HalveToNearest(const Segment& s, const Sector& sector, const SegmentInSector& seen, double range, bool plain) {
    // Well beyond rounding (about 1e-13 of the lengths) and well inside a halving step.
    constexpr double kBlur = 1e-6;   // mm
    const double known = plain ? -1 : NearestInCone(s, sector);
    double lo = 0, hi = range;
    for (int i = 0; i < 12; ++i) {
        const double mid = (lo + hi) / 2;
        const bool meets = known < 0 || std::fabs(mid - known) <= kBlur ? seen.Meets(mid) : mid > known;
        (meets ? hi : lo) = mid;
    }
    return hi;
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
