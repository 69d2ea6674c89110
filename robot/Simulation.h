// The robot on its course: the chip running the program, the motors, the body, the light
// receivers, the remote control and the connector. Time is simulated only: the same inputs at
// the same simulated times give the same trail, whatever the machine. No threads, no clock
// reads; robotsim and the window in zor10 both drive it by Advance().
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "robot/Body.h"
#include "robot/Course.h"
#include "robot/Pic16F84A.h"
#include "robot/PicImage.h"
#include "robot/Remote.h"
#include "robot/Steps.h"

namespace zorvik::robot {

// The system code's PWM period: 16 slots of one TMR0 overflow (256 us). A motor's effort is the
// share of it its pins were on, and the body moves once per period.
inline constexpr std::uint64_t kPwmPeriod = 16 * 256;   // us

// A hand held in front of the robot is a block of this size.
inline constexpr double kHandSize = 70;   // mm

struct SimulationSnapshot {
    std::uint64_t timeUs = 0;
    Pose pose;
    double leftEffort = 0, rightEffort = 0;   // sixteenths, -16 to 16, over the last period
    bool diodesLit = false;          // RA2 now
    bool diodesFlashing = false;     // RA2 changed within the last millisecond
    bool leftSees = false, rightSees = false;   // a surface lies in the receiver's cone and range
    double leftEcho = 0, rightEcho = 0;         // the share of the flashes that comes back
    std::uint8_t connectorLevels = 0;    // bits 3-0 = connector pins 5-2 (RB7-RB4)
    std::uint8_t connectorOutputs = 0;   // the same bits, set where the program drives the pin
    bool pressing = false;               // the chassis pushes against a wall, block, obstacle or hand
    int stepIndex = -1;                  // into Steps(), -1 when unknown
    std::uint16_t stepAddress = 0;
    std::string_view stepName;           // empty when unknown; valid as long as the simulation
    int stepLine = -1;                   // its "：NAME" line in the source, -1 without a source
    ProgramView program;                 // what the system code's registers say (valid with a step)
    int firedLine = -1;                  // the source line of the condition of the last entry
    std::span<const Point> trail;        // where the robot has been; valid until the next call
    std::optional<std::uint64_t> goalUs; // when the chassis' centre first lay in the course's goal
};

class Simulation {
public:
    Simulation(const PicImage& image, Course course, char gear, std::optional<Pose> start = {});
    Simulation(const Simulation&) = delete;
    Simulation& operator=(const Simulation&) = delete;

    // Names the program's steps (see StepMap::SetNames); false when they do not fit the table.
    bool SetStepNames(const std::vector<std::string>& names);
    // Names and source lines (see StepMap::SetSource).
    bool SetSource(const std::vector<SourceStep>& source);
    const std::vector<StepInfo>& Steps() const { return steps_.Steps(); }

    // Runs `microseconds` on from where the previous calls were meant to end.
    void Advance(std::uint64_t microseconds);
    std::uint64_t Now() const { return now_; }   // may stand a cycle past that

    void HoldRemoteKey(int key);   // 0-9, repeated every 45 ms until released
    void ReleaseRemoteKey();
    void SetConnectorInputs(std::uint8_t pins5to2);   // bit 3 = pin 5 ... bit 0 = pin 2
    // Whether the robot's disc stands clear of every wall, block, obstacle and the hand there.
    bool Fits(Point at) const;
    static bool Fits(Point at, const Course& course, const std::optional<Point>& hand);
    // The robot picked up and put down, an obstacle or the hand moved: refused (false, nothing
    // changes) where the robot and a solid would overlap, so the robot is never stuck in one,
    // and where the hand would stand in a wall, block or obstacle.
    bool SetPose(Pose pose);
    bool MoveObstacle(std::size_t index, Point center);
    bool SetHand(std::optional<Point> center);
    void SetLamp(bool on);   // a steady lamp shining into both receivers

    SimulationSnapshot Snapshot();
    const Course& GetCourse() const { return course_; }   // obstacles where they were moved to
    std::optional<Point> Hand() const { return hand_; }
    int HeldRemoteKey() const { return remote_.Held(); }  // -1 when none
    const ProgramView& Program() const { return tracker_.View(); }
    // Where the hand may be held: on the floor, clear of every wall, block and obstacle.
    static bool HandFits(Point center, const Course& course);
    std::uint8_t ConnectorInputs() const { return inputs_; }

private:
    void Integrate(std::uint64_t until);   // the motor pins as they are, up to `until`
    void CountPinsUpTo(std::uint64_t t);   // adds the time since countedTo_ to the pins now on
    void PhysicsStep();
    void ReadPins();
    void UpdateInputs();
    static std::vector<Segment> Solids(const Course& course, const std::optional<Point>& hand);

    Pic16F84A cpu_;
    Course course_;
    Body body_;
    RemoteControl remote_;
    StepMap steps_;
    StepTracker tracker_;
    SolidSet solids_;
    std::optional<Point> hand_;

    std::uint64_t now_ = 0;
    std::uint64_t target_ = 0;   // where the Advance calls so far were meant to end
    std::uint64_t lookAt_ = 0;   // the next look at the step pointer
    std::uint64_t periodEnd_ = kPwmPeriod;
    std::uint64_t movedAt_ = 0;   // the robot was last put down by hand
    std::uint8_t motorPins_ = 0;          // RB3-RB0 as the chip drives them
    std::uint64_t on_[4] = {0, 0, 0, 0};  // us each motor pin was on in this period, up to
    std::uint64_t countedTo_ = 0;         //   here (the pins are counted as they change)
    double leftEffort_ = 0, rightEffort_ = 0;
    bool diodes_ = false;
    std::optional<std::uint64_t> lastDiodeEdge_;
    void UpdateEchoes();
    void UpdateEchoesAfterMove(Point from);
    void CheckGoal();
    std::optional<std::uint64_t> goalUs_;
    double echo_[2] = {0, 0};        // left, right: the share of the flashes that comes back
    double sightClear_[2] = {0, 0};  // how far each receiver may move and still see nothing,
    double sightMoved_[2] = {0, 0};  //   and how far it has moved since (see UpdateEchoesAfterMove)
    double returned_[2] = {0, 0};    // the flashes' light come back so far, less those seen
    bool flashSeen_[2] = {false, false};   // this flash came back
    bool lamp_ = false;
    std::uint8_t inputs_ = 0;
    std::optional<std::pair<std::uint8_t, std::uint8_t>> sent_;   // what the chip was last told
    std::vector<Point> trail_;
};

// Whether the robot may start at `at` on the course: its disc clear of every wall and block.
inline bool RobotFits(const Course& course, Point at) { return Simulation::Fits(at, course, std::nullopt); }

}  // namespace zorvik::robot
