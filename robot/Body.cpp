#include "robot/Body.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace zorvik::robot {

namespace {

constexpr double Radians(double degrees) { return degrees * kPi / 180; }

double NormalizedDegrees(double radians) {
    double d = std::fmod(radians * 180 / kPi, 360.0);
    if (d < 0) d += 360;
    return d >= 360 ? 0 : d;
}

// Every solid's box lies more than `gap` (and a margin far beyond rounding) away from p: no
// distance to them can come out below `gap`.
bool ClearlyClear(Point p, double gap, const SolidSet& solids) {
    const double reach = gap + 1e-6;   // mm
    return std::all_of(solids.Solids().begin(), solids.Solids().end(), [&](const Solid& s) {
        return s.lo.x > p.x + reach || s.hi.x < p.x - reach || s.lo.y > p.y + reach || s.hi.y < p.y - reach;
    });
}

bool Allowed(Point from, Point to, const SolidSet& solids) {
    if (ClearlyClear(to, kBodyRadius, solids)) return true;
    const double after = Clearance(to, solids.Segments());
    // (A slide along a wall keeps its distance up to rounding.)
    return after >= kBodyRadius || after >= Clearance(from, solids.Segments()) - 1e-9;
}

// How much of `step` the chassis can go before it meets a solid (1: all of it), found by halving.
double FreeShare(Point at, Point step, const SolidSet& solids) {
    if (Allowed(at, at + step, solids)) return 1;
    double lo = 0, hi = 1;
    for (int i = 0; i < 12; ++i) {
        const double mid = (lo + hi) / 2;
        (Allowed(at, at + mid * step, solids) ? lo : hi) = mid;
    }
    return lo;
}

}  // namespace

const Gear& GearFor(char letter) { return (letter == 'H' || letter == 'h') ? kHighGear : kLowGear; }

double WheelSpeed(const Gear& gear, double effort) {
    const double magnitude = std::min(std::fabs(effort), 16.0);
    if (magnitude <= gear.startEffort) return 0;
    const double speed = gear.fullSpeed * (magnitude - gear.startEffort) / (16 - gear.startEffort);
    return effort < 0 ? -speed : speed;
}

double Clearance(Point p, const std::vector<Segment>& solids) {
    double best = 1e300;
    for (const Segment& s : solids) best = std::min(best, DistanceToSegment(p, s));
    return best;
}

Point NearestSolidPoint(Point p, const std::vector<Segment>& solids) {
    Point best = p;
    double bestDistance = 1e300;
    for (const Segment& s : solids) {
        const Point q = ClosestPoint(p, s);
        const double d = Dot(q - p, q - p);
        if (d < bestDistance) {
            bestDistance = d;
            best = q;
        }
    }
    return best;
}

double ReachFor(int need) {
    const double share = std::clamp(need, 0, 8) / 8.0;
    return kReceiverRange - share * (kReceiverRange - kReceiverFullRange);
}

Body::Body(const Gear& gear, Pose start) : gear_(gear) { SetPose(start); }

Pose Body::GetPose() const { return {at_.x, at_.y, NormalizedDegrees(heading_)}; }

void Body::SetPose(Pose pose) {
    at_ = {pose.x, pose.y};
    heading_ = Radians(std::fmod(pose.headingDeg, 360.0));
    left_ = right_ = 0;
    pressing_ = false;
}

Point Body::DirectionOf(double angle) {
    if (angle != turnedTo_) {
        turnedTo_ = angle;
        turnedToDir_ = Direction(angle);
    }
    return turnedToDir_;
}

// Most of the time the chassis stands well clear of every solid's box: it stays clear (and its
// step allowed whole) until it has moved as far as it was clear.
bool Body::SurelyClear(Point to, const SolidSet& solids) {
    constexpr double kGap = kBodyRadius + 1e-6;   // as ClearlyClear has it
    if (solids.Id() == clearOf_ && std::max(std::fabs(to.x - clearAt_.x), std::fabs(to.y - clearAt_.y)) < clearRoom_)
        return true;
    const double room = BoxesApartFor(solids, to, kGap);
    if (!(room > 0)) return false;
    clearOf_ = solids.Id();
    clearAt_ = to;
    clearRoom_ = room;
    return true;
}

bool Body::Move(double seconds, double leftEffort, double rightEffort, const SolidSet& solids) {
    if (seconds != lagSeconds_) {
        lagSeconds_ = seconds;
        lagShare_ = 1 - std::exp(-seconds / kWheelLag);
    }
    const double k = lagShare_;
    const Point from = at_;
    const double headingBefore = heading_;
    // The motors settle on their new speed; a wheel that has all but stopped stands still.
    const auto follow = [k](double& speed, double target) {
        speed += (target - speed) * k;
        if (std::fabs(target - speed) < 0.01) speed = target;
    };
    follow(left_, WheelSpeed(gear_, leftEffort));
    follow(right_, WheelSpeed(gear_, rightEffort));

    // The exact arc of a differential drive at constant wheel speeds.
    const double v = (left_ + right_) / 2, w = (right_ - left_) / kTrackWidth;
    const double turned = w * seconds;
    Point step;
    if (std::fabs(turned) < 1e-9) {
        // (Standing still: no step, and no direction to work out for it.)
        if (v * seconds != 0) step = (v * seconds) * DirectionOf(heading_);
    } else {
        const double r = v / w;
        const Point before = DirectionOf(heading_), after = DirectionOf(heading_ + turned);
        step = {r * (after.y - before.y), -r * (after.x - before.x)};
    }
    lastTurn_ = std::fabs(turned);
    // (Within half a turn either way the remainder is the angle itself.)
    const double to = heading_ + turned;
    heading_ = std::fabs(to) <= kPi ? to : std::remainder(to, 2 * kPi);
    pressing_ = false;
    // Up to the contact, then along the solid with what is left: the part into it is taken
    // away and friction takes kWallFriction times that from the part along it. A second
    // contact (a corner) ends the slide there.
    for (int contact = 0; contact < 2 && (step.x != 0 || step.y != 0); ++contact) {
        const double reach = SurelyClear(at_ + step, solids) ? 1 : FreeShare(at_, step, solids);
        at_ = at_ + reach * step;
        if (reach >= 1) break;
        step = (1 - reach) * step;
        const Point away = at_ - NearestSolidPoint(at_, solids.Segments());
        const double gap = std::sqrt(Dot(away, away));
        const Point normal = gap > 0 ? (1 / gap) * away : Point{};
        const double into = -Dot(step, normal);
        pressing_ = pressing_ || into > 0;
        if (into <= 0) continue;   // only the cut's rounding: the rest goes on as it was
        const Point along = step + into * normal;
        const double length = std::sqrt(Dot(along, along));
        const double kept = std::max(0.0, length - kWallFriction * into);
        step = length > 0 ? (kept / length) * along : Point{};
    }
    return at_.x != from.x || at_.y != from.y || heading_ != headingBefore;
}

double Body::SightDistance(bool left, const SolidSet& solids, double* clear) const {
    const double side = left ? 1 : -1;
    const Point eye = at_ + kBodyRadius * Direction(heading_ + side * Radians(kReceiverMount));
    // The cone's directions only once a solid comes near: mostly none does.
    std::optional<Sector> sight;
    double nearest = kReceiverRange;
    bool allBeyond = true;
    for (const Solid& solid : solids.Solids()) {
        if (ClearlyBeyond(solid, eye, nearest)) continue;
        allBeyond = false;
        if (!sight) sight.emplace(eye, heading_ + side * Radians(kReceiverAxis), Radians(kReceiverHalfAngle));
        // Meeting a sector of radius r holds for every r beyond the nearest point: halve down to it.
        const SegmentInSector seen(solid.s, *sight, nearest);
        if (seen.Meets(nearest)) nearest = HalveToNearest(solid.s, *sight, seen, nearest);
    }
    if (clear) *clear = allBeyond ? ClearlyBeyondFor(solids, eye, kReceiverRange) : 0;
    return nearest;
}

double Body::EyeShift(Point from) const {
    // The eye turns on a circle of kBodyRadius by the last turn; rounding of its angles and of
    // the sums that place it is taken in generously.
    const double rounding = 1e-9 + 0x1p-50 * (std::fabs(at_.x) + std::fabs(at_.y) + 4 * kBodyRadius);
    return std::max(std::fabs(at_.x - from.x), std::fabs(at_.y - from.y)) + kBodyRadius * (lastTurn_ + 1e-14) + rounding;
}

double Body::Echo(bool left, const SolidSet& solids, double* clear) const {
    const double d = SightDistance(left, solids, clear);
    if (d >= kReceiverRange) return 0;
    return std::clamp((kReceiverRange - d) / (kReceiverRange - kReceiverFullRange), 0.0, 1.0);
}

}  // namespace zorvik::robot
