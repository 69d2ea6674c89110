// The robot's body on the floor: a round chassis with two driven wheels on one axle through its
// centre, and two light receivers at its front. The figures are those of docs/robot.md.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "robot/Course.h"
#include "robot/Geometry.h"

namespace zorvik::robot {

inline constexpr double kPi = 3.14159265358979323846;

inline constexpr double kBodyRadius = 60;      // mm, the chassis is a disc
inline constexpr double kTrackWidth = 90;      // mm between the wheels' contact points
inline constexpr double kWheelLag = 0.04;      // s, the motors' time constant
// Between the chassis' rim and a wall: a robot slides along a wall it meets more than
// atan(0.3) = 17 degrees off straight in, and stays put nearer to straight in.
inline constexpr double kWallFriction = 0.3;
// Closer than this to a solid counts as touching it.
inline constexpr double kContactGap = 0.5;     // mm

// A gear box: the wheel's speed at full effort, and the effort below which the motor cannot
// turn it at all (the faster gear needs more to start).
struct Gear {
    double fullSpeed;    // mm/s at 16/16
    double startEffort;  // sixteenths
};
inline constexpr Gear kLowGear{150, 2};
inline constexpr Gear kHighGear{300, 5};
const Gear& GearFor(char letter);   // 'H' or 'h', else the low gear

// The receivers sit on the chassis' rim, kReceiverMount degrees left and right of the heading,
// and each looks kReceiverAxis degrees outward within a cone of kReceiverHalfAngle on each side.
// Every flash of the diodes comes back from a surface up to kReceiverFullRange away; farther off
// the share that comes back falls evenly, to none at kReceiverRange. So "かんど", the number of
// the last 8 flashes that must come back, sets how far the robot sees.
inline constexpr double kReceiverMount = 25;        // degrees
inline constexpr double kReceiverAxis = 15;         // degrees
inline constexpr double kReceiverHalfAngle = 20;    // degrees
inline constexpr double kReceiverFullRange = 80;    // mm from the receiver
inline constexpr double kReceiverRange = 200;       // mm from the receiver

// The wheel's steady speed (mm/s, negative backward) for an effort in sixteenths.
double WheelSpeed(const Gear& gear, double effort);

class Body {
public:
    Body(const Gear& gear, Pose start);

    Pose GetPose() const;
    Point Centre() const { return at_; }
    void SetPose(Pose pose);          // also stops the wheels (the robot was picked up)

    // Drives for `seconds` at the given efforts. Turning on the axle never moves the chassis'
    // disc. At a solid the chassis slides: the part of its motion into the solid is taken away,
    // and friction (kWallFriction times that part) is taken from the part along it, so a robot
    // pushing straight in stays put and one meeting a wall at a slant slides along it. Whatever
    // still would bring it closer into a solid than it already is is cut short at the contact,
    // so the robot never passes through a wall. True when the chassis moved or turned at all.
    bool Move(double seconds, double leftEffort, double rightEffort, const SolidSet& solids);
    // The last Move pushed the chassis against a solid.
    bool Pressing() const { return pressing_; }

    // The distance from the left / right receiver to the nearest of `solids` in its cone, or
    // kReceiverRange and more when none is that close.
    // `clear`, when given, gets how far (in either coordinate) the receiver may move from here
    // and still find every solid clearly beyond its reach: 0 unless all of them are now.
    double SightDistance(bool left, const SolidSet& solids, double* clear = nullptr) const;
    // The share of the diodes' flashes that this receiver gets back, 0 to 1.
    double Echo(bool left, const SolidSet& solids, double* clear = nullptr) const;
    // How far the receivers can have moved in the last Move, in either coordinate, at most.
    double EyeShift(Point from) const;

private:
    Gear gear_;
    Point at_;
    double heading_;   // radians
    double left_ = 0, right_ = 0;
    bool pressing_ = false;
    double lastTurn_ = 0;   // radians, either way
    // Where the chassis was last found clear of every box of the set `clearOf_`, and by how much.
    std::uint64_t clearOf_ = 0;
    Point clearAt_;
    double clearRoom_ = 0;
    bool SurelyClear(Point to, const SolidSet& solids);
    // The share of a new speed the wheels take on in lagSeconds_ (the same every PWM period).
    double lagSeconds_ = -1, lagShare_ = 0;
    // The direction of the last angle Move worked one out for: the heading Move ends on is
    // mostly the angle it turned to, so the next Move starts from a direction at hand.
    double turnedTo_ = std::nan("");
    Point turnedToDir_;
    Point DirectionOf(double angle);
};

// Smallest distance from p to any of the segments (a huge value when there are none).
double Clearance(Point p, const std::vector<Segment>& solids);
// The point of the segments closest to p (p itself when there are none).
Point NearestSolidPoint(Point p, const std::vector<Segment>& solids);

// How far straight ahead of a receiver a surface must be, at most, for `need` of the last 8
// flashes to come back ("かんど" k needs 9 - k).
double ReachFor(int need);

}  // namespace zorvik::robot
