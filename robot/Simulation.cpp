#include "robot/Simulation.h"

#include <algorithm>
#include <cmath>

namespace zorvik::robot {

namespace {

// Pins the world drives into the chip: the receivers on RA0/RA1 and the remote receiver on RA3;
// the connector's pins through their 10 kOhm resistors to 0 V, or the user's switches.
constexpr std::uint8_t kDrivenA = 0x0B;
constexpr std::uint8_t kDrivenB = 0xF0;

// The step pointer is looked at shortly before each Advance ends, and again soon when the chip
// was where a look cannot tell (an interrupt takes well under 100 us), so that a snapshot taken
// at the end that cannot look itself has an answer at most that old.
constexpr std::uint64_t kLookBefore = 300;   // us
constexpr std::uint64_t kLookAgain = 50;     // us
constexpr std::uint64_t kNoLook = ~std::uint64_t{0};

constexpr std::size_t kTrailKeep = 20'000;   // points; older half dropped beyond that
constexpr double kTrailStep = 2;             // mm between trail points

}  // namespace

Simulation::Simulation(const PicImage& image, Course course, char gear, std::optional<Pose> start)
    : cpu_(image),
      course_(std::move(course)),
      body_(GearFor(gear), start.value_or(course_.start)),
      steps_(StepMap::FromImage(image)),
      tracker_(&steps_) {
    solids_ = Solids(course_, hand_);
    UpdateEchoes();
    UpdateInputs();
    const Pose p = body_.GetPose();
    trail_.push_back({p.x, p.y});
    CheckGoal();
}

// The body moves once a PWM period, so a goal is seen at most that late (4 ms).
void Simulation::CheckGoal() {
    if (!goalUs_ && course_.goal && course_.goal->Holds(body_.Centre())) goalUs_ = now_;
}

bool Simulation::SetStepNames(const std::vector<std::string>& names) { return steps_.SetNames(names); }

bool Simulation::SetSource(const std::vector<SourceStep>& source) { return steps_.SetSource(source); }

std::vector<Segment> Simulation::Solids(const Course& course, const std::optional<Point>& hand) {
    std::vector<Segment> solids = course.walls;
    for (const Block& b : course.blocks) b.AppendEdges(solids);
    for (const Block& b : course.obstacles) b.AppendEdges(solids);
    if (hand) Block{*hand, kHandSize, kHandSize}.AppendEdges(solids);
    return solids;
}

bool Simulation::Fits(Point at, const Course& course, const std::optional<Point>& hand) {
    const auto inside = [at](const Block& b) {
        return std::fabs(at.x - b.center.x) <= b.width / 2 && std::fabs(at.y - b.center.y) <= b.height / 2;
    };
    if (std::any_of(course.blocks.begin(), course.blocks.end(), inside) ||
        std::any_of(course.obstacles.begin(), course.obstacles.end(), inside) ||
        (hand && inside(Block{*hand, kHandSize, kHandSize})))
        return false;
    return Clearance(at, Solids(course, hand)) >= kBodyRadius;
}

bool Simulation::Fits(Point at) const { return Fits(at, course_, hand_); }

void Simulation::UpdateInputs() {
    // A receiver's Schmitt trigger goes high on the diodes' light thrown back, or on a lamp.
    const bool left = lamp_ || (diodes_ && flashSeen_[0]);
    const bool right = lamp_ || (diodes_ && flashSeen_[1]);
    const std::uint8_t a = static_cast<std::uint8_t>((left ? 0x01 : 0) | (right ? 0x02 : 0) |
                                                     (remote_.Level() ? 0x08 : 0));
    const std::uint8_t b = static_cast<std::uint8_t>(inputs_ << 4);
    // Most diode edges change nothing the receivers put out (nothing in sight).
    if (sent_ && sent_->first == a && sent_->second == b) return;
    sent_ = {a, b};
    cpu_.SetExternal(a, kDrivenA, b, kDrivenB);
}

// Takes effect from the next flash on: the light of one already lit is on its way.
void Simulation::UpdateEchoes() {
    for (int i = 0; i < 2; ++i) {
        echo_[i] = body_.Echo(i == 0, solids_, &sightClear_[i]);
        sightMoved_[i] = 0;
    }
}

// A receiver that found every solid clearly beyond its reach sees nothing until it has moved
// as far as its sight was clear.
void Simulation::UpdateEchoesAfterMove(Point from) {
    const double shift = body_.EyeShift(from);
    for (int i = 0; i < 2; ++i) {
        sightMoved_[i] += shift;
        if (sightMoved_[i] < sightClear_[i]) continue;
        echo_[i] = body_.Echo(i == 0, solids_, &sightClear_[i]);
        sightMoved_[i] = 0;
    }
}

void Simulation::ReadPins() {
    const std::uint8_t motors = cpu_.LevelsB() & cpu_.OutputsB() & 0x0F;
    if (motors != motorPins_) {
        CountPinsUpTo(now_);
        motorPins_ = motors;
    }
    const bool diodes = (cpu_.LevelsA() & cpu_.OutputsA() & 0x04) != 0;
    if (diodes != diodes_) {
        diodes_ = diodes;
        lastDiodeEdge_ = now_;
        // Whether a flash comes back is spread evenly over the flashes, so that of any 8 in a
        // row as many come back as the echo's share says, without chance.
        for (int i = 0; diodes && i < 2; ++i) {
            returned_[i] += echo_[i];
            flashSeen_[i] = returned_[i] >= 1;
            if (flashSeen_[i]) returned_[i] -= 1;
        }
        UpdateInputs();
    }
}

// Most stops fall inside a period with the motor pins as they were: only time passes.
void Simulation::Integrate(std::uint64_t until) {
    while (until >= periodEnd_) {
        CountPinsUpTo(periodEnd_);
        now_ = periodEnd_;
        PhysicsStep();
        periodEnd_ += kPwmPeriod;
    }
    now_ = until;
}

void Simulation::CountPinsUpTo(std::uint64_t t) {
    for (int pin = 0; motorPins_ && pin < 4; ++pin)
        if (motorPins_ & (1 << pin)) on_[pin] += t - countedTo_;
    countedTo_ = t;
}

void Simulation::PhysicsStep() {
    const auto effort = [&](int forward, int backward) {
        return 16.0 * (static_cast<double>(on_[forward]) - static_cast<double>(on_[backward])) / kPwmPeriod;
    };
    leftEffort_ = effort(0, 1);
    rightEffort_ = effort(2, 3);
    std::fill(std::begin(on_), std::end(on_), 0);
    // What the receivers see changes only with the robot's place (or the solids, see SetHand).
    const Point from = body_.Centre();
    if (body_.Move(kPwmPeriod / 1e6, leftEffort_, rightEffort_, solids_)) UpdateEchoesAfterMove(from);
    CheckGoal();
    const Point p = body_.Centre(), last = trail_.back();
    // The square decides, but right at the step (where rounding could part them) the distance.
    const double dx = p.x - last.x, dy = p.y - last.y, square = dx * dx + dy * dy;
    const double step2 = kTrailStep * kTrailStep;
    const bool far = square > step2 * 1.0001 || (square >= step2 * 0.9999 && std::hypot(dx, dy) >= kTrailStep);
    if (far) {
        if (trail_.size() >= kTrailKeep) trail_.erase(trail_.begin(), trail_.begin() + kTrailKeep / 2);
        trail_.push_back(p);
    }
}

void Simulation::Advance(std::uint64_t microseconds) {
    // The chip ends on instruction boundaries, a cycle past the goal at times; counting from the
    // goal rather than from where the chip stopped keeps that from adding up over many calls.
    target_ += microseconds;
    const std::uint64_t end = target_;
    lookAt_ = std::max(now_, end > kLookBefore ? end - kLookBefore : 0);
    while (now_ < end) {
        const std::uint64_t next = std::min({end, periodEnd_, remote_.NextEvent(), lookAt_});
        const std::uint64_t reached = cpu_.Run(next, true);
        // The pins held their levels up to the instruction that changed them. (A chip that made
        // no progress must not hang the loop: time then passes without it.)
        Integrate(reached > now_ ? reached : next);
        ReadPins();
        // Looked at every stop (at least every interrupt, where the diodes change), so that a
        // step entered is seen with the round that took the program there still at hand.
        const bool told = tracker_.Look(cpu_);
        if (now_ >= lookAt_) lookAt_ = told ? kNoLook : now_ + kLookAgain;
        if (remote_.NextEvent() <= now_ && remote_.Fire(now_)) UpdateInputs();
    }
}

void Simulation::HoldRemoteKey(int key) { remote_.Hold(key, now_); }
void Simulation::ReleaseRemoteKey() { remote_.Release(); }

void Simulation::SetConnectorInputs(std::uint8_t pins5to2) {
    inputs_ = pins5to2 & 0x0F;
    UpdateInputs();
}

bool Simulation::SetPose(Pose pose) {
    if (!Fits({pose.x, pose.y})) return false;
    body_.SetPose(pose);
    movedAt_ = now_;
    trail_.assign(1, {pose.x, pose.y});
    UpdateEchoes();
    // Picked up and put down, the robot starts afresh: its goal time too.
    goalUs_.reset();
    CheckGoal();
    return true;
}

bool Simulation::MoveObstacle(std::size_t index, Point center) {
    if (index >= course_.obstacles.size()) return false;
    Course moved = course_;
    moved.obstacles[index].center = center;
    const Pose p = body_.GetPose();
    if (!Fits({p.x, p.y}, moved, hand_)) return false;
    course_ = std::move(moved);
    solids_ = Solids(course_, hand_);
    UpdateEchoes();
    return true;
}

bool Simulation::HandFits(Point center, const Course& course) {
    const double half = kHandSize / 2;
    if (center.x < half || center.y < half || center.x > course.width - half || center.y > course.height - half)
        return false;
    const Block hand{center, kHandSize, kHandSize};
    const auto overlaps = [&hand](const Block& b) {
        return std::fabs(b.center.x - hand.center.x) < (b.width + hand.width) / 2 &&
               std::fabs(b.center.y - hand.center.y) < (b.height + hand.height) / 2;
    };
    if (std::any_of(course.blocks.begin(), course.blocks.end(), overlaps) ||
        std::any_of(course.obstacles.begin(), course.obstacles.end(), overlaps))
        return false;
    // A wall meets the hand where it crosses one of its edges or lies inside it.
    std::vector<Segment> edges;
    hand.AppendEdges(edges);
    return std::none_of(course.walls.begin(), course.walls.end(), [&](const Segment& w) {
        const bool inside = std::fabs(w.a.x - center.x) < half && std::fabs(w.a.y - center.y) < half;
        return inside || std::any_of(edges.begin(), edges.end(), [&](const Segment& e) { return SegmentsMeet(w, e); });
    });
}

bool Simulation::SetHand(std::optional<Point> center) {
    const Pose p = body_.GetPose();
    if (center && (!HandFits(*center, course_) || !Fits({p.x, p.y}, course_, center))) return false;
    hand_ = center;
    solids_ = Solids(course_, hand_);
    UpdateEchoes();
    return true;
}

void Simulation::SetLamp(bool on) {
    lamp_ = on;
    UpdateInputs();
}

SimulationSnapshot Simulation::Snapshot() {
    SimulationSnapshot s;
    s.timeUs = now_;
    // The pose at this very moment: the body moves once a period, so the part of the period
    // gone by is driven on a copy at the last period's efforts.
    Body now = body_;
    now.Move(static_cast<double>(now_ - std::max(movedAt_, periodEnd_ - kPwmPeriod)) / 1e6, leftEffort_,
             rightEffort_, solids_);
    s.pose = now.GetPose();
    s.pressing = body_.Pressing();
    s.leftEffort = leftEffort_;
    s.rightEffort = rightEffort_;
    s.diodesLit = diodes_;
    s.diodesFlashing = lastDiodeEdge_ && now_ - *lastDiodeEdge_ <= 1000;
    s.leftSees = echo_[0] > 0;
    s.rightSees = echo_[1] > 0;
    s.leftEcho = echo_[0];
    s.rightEcho = echo_[1];
    s.connectorLevels = static_cast<std::uint8_t>(cpu_.LevelsB() >> 4);
    s.connectorOutputs = static_cast<std::uint8_t>(cpu_.OutputsB() >> 4);
    tracker_.Look(cpu_);
    s.stepIndex = tracker_.Current();
    if (s.stepIndex >= 0) {
        const StepInfo& step = steps_.Steps()[s.stepIndex];
        s.stepAddress = step.address;
        s.stepName = step.name;
        s.stepLine = step.line;
        s.program = tracker_.View();
        const int from = s.program.firedStep, cond = s.program.firedCondition;
        if (from >= 0 && cond >= 0) s.firedLine = steps_.Steps()[from].conditionList[cond].line;
    }
    s.trail = trail_;
    s.goalUs = goalUs_;
    return s;
}

}  // namespace zorvik::robot
