#include "robot/Body.h"

#include <algorithm>
#include <cmath>

namespace zorvik::robot {

namespace {

constexpr double Radians(double degrees) { return degrees * kPi / 180; }

double NormalizedDegrees(double radians) {
    double d = std::fmod(radians * 180 / kPi, 360.0);
    if (d < 0) d += 360;
    return d >= 360 ? 0 : d;
}

bool Allowed(Point from, Point to, const std::vector<Segment>& solids) {
    const double after = Clearance(to, solids);
    return after >= kBodyRadius || after >= Clearance(from, solids);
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

Body::Body(const Gear& gear, Pose start) : gear_(gear) { SetPose(start); }

Pose Body::GetPose() const { return {at_.x, at_.y, NormalizedDegrees(heading_)}; }

void Body::SetPose(Pose pose) {
    at_ = {pose.x, pose.y};
    heading_ = Radians(std::fmod(pose.headingDeg, 360.0));
    left_ = right_ = 0;
}

void Body::Move(double seconds, double leftEffort, double rightEffort, const std::vector<Segment>& solids) {
    const double k = 1 - std::exp(-seconds / kWheelLag);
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
        step = (v * seconds) * Direction(heading_);
    } else {
        const double r = v / w;
        step = {r * (std::sin(heading_ + turned) - std::sin(heading_)),
                -r * (std::cos(heading_ + turned) - std::cos(heading_))};
    }
    heading_ = std::remainder(heading_ + turned, 2 * kPi);
    if (step.x == 0 && step.y == 0) return;
    if (Allowed(at_, at_ + step, solids)) {
        at_ = at_ + step;
        return;
    }
    // Against a wall: go as far as the contact, found by halving.
    double lo = 0, hi = 1;
    for (int i = 0; i < 12; ++i) {
        const double mid = (lo + hi) / 2;
        (Allowed(at_, at_ + mid * step, solids) ? lo : hi) = mid;
    }
    at_ = at_ + lo * step;
}

double Body::SightDistance(bool left, const std::vector<Segment>& solids) const {
    const double side = left ? 1 : -1;
    const Point eye = at_ + kBodyRadius * Direction(heading_ + side * Radians(kReceiverMount));
    const double axis = heading_ + side * Radians(kReceiverAxis), half = Radians(kReceiverHalfAngle);
    double nearest = kReceiverRange;
    for (const Segment& s : solids) {
        if (!SegmentMeetsSector(s, eye, axis, half, nearest)) continue;
        // Meeting a sector of radius r holds for every r beyond the nearest point: halve down to it.
        double lo = 0, hi = nearest;
        for (int i = 0; i < 12; ++i) {
            const double mid = (lo + hi) / 2;
            (SegmentMeetsSector(s, eye, axis, half, mid) ? hi : lo) = mid;
        }
        nearest = hi;
    }
    return nearest;
}

double Body::Echo(bool left, const std::vector<Segment>& solids) const {
    const double d = SightDistance(left, solids);
    if (d >= kReceiverRange) return 0;
    return std::clamp((kReceiverRange - d) / (kReceiverRange - kReceiverFullRange), 0.0, 1.0);
}

}  // namespace zorvik::robot
