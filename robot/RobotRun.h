// What the robot window runs: the simulated robot of robot/ with a program, a course, a gear and
// a speed, advanced in slices of the wall-clock time that passed. No Qt and no clock of its own:
// the window hands it the time, so a test hands it a simulated one.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "robot/Course.h"
#include "robot/PicImage.h"
#include "robot/Remote.h"
#include "robot/Simulation.h"

namespace zorvik {
struct ProgramImage;
}

namespace zorvik::robot {

// The image holds a program: something was translated or loaded since it was last preset.
bool ImageHoldsProgram(const zorvik::ProgramImage& image);

// The chip as a write leaves it: words 0 to LastLoadedIndex and the configuration word from the
// image (cut to the chip's 14 bits), every other word erased.
PicImage ChipImage(const zorvik::ProgramImage& image);

// The speeds the window offers, as multiples of real time.
inline constexpr int kSpeeds[] = {1, 2, 5, 10};

class RobotRun {
public:
    // A window that could not draw for a while (a chip operation, a busy machine) carries on
    // from where it was instead of letting the robot jump: no slice covers more wall time.
    static constexpr std::uint64_t kMaxSliceUs = 50'000;
    // A remote key clicked ever so briefly is still held for three frames, as robotsim's presses.
    static constexpr std::uint64_t kMinKeyHoldUs = RemoteControl::kShortPress;

    RobotRun();
    ~RobotRun();

    // Takes a program and starts it again from the beginning (paused or running as before).
    void Load(const PicImage& image, char gear, std::vector<SourceStep> source);
    void Clear();   // no program any more: nothing runs
    bool HasProgram() const { return sim_ != nullptr; }

    // The course as it was made; the robot goes to its start. Restarts.
    void SetCourse(Course course);
    const Course& GetCourse() const { return course_; }
    char Gear() const { return gear_; }

    // Back to the beginning: the robot where it was last put down (else the course's start),
    // the obstacles and the hand where they are now, the switches as they are.
    void Restart();
    void Start() { running_ = true; heldAtStep_ = false; }
    void Pause() { running_ = false; }
    bool Running() const { return running_ && sim_; }
    void SetSpeed(int factor) { speed_ = factor; }
    // Step by step: the run pauses as the program enters a step (HeldAtStep); Start goes on to
    // the next. Looked for every kWatchUs of simulated time.
    static constexpr std::uint64_t kWatchUs = 1000;
    void SetStepByStep(bool on) { stepByStep_ = on; }
    bool StepByStep() const { return stepByStep_; }
    bool HeldAtStep() const { return heldAtStep_; }
    // What the program's registers said as it reached its end step (the clocks stop there for
    // the child), nothing before.
    const std::optional<ProgramView>& EndView() const { return endView_; }

    // `wallUs` of wall-clock time passed: while running, the robot covers Speed() times as much
    // (of at most kMaxSliceUs). Returns the simulated microseconds covered.
    std::uint64_t Tick(std::uint64_t wallUs);
    std::uint64_t Now() const;   // simulated time since the last start from the beginning

    void PressKey(int key);   // 0-9, held until ReleaseKey (and at least kMinKeyHoldUs)
    void ReleaseKey();
    int HeldKey() const { return sim_ ? sim_->HeldRemoteKey() : -1; }
    void SetSwitches(std::uint8_t pins5to2);
    std::uint8_t Switches() const { return switches_; }
    // The robot picked up and put down (also the next start's place), an obstacle or the hand
    // moved. False, with nothing changed, where the robot and a solid would overlap, now or at
    // the next start's place, or where the hand would stand in a wall, block or obstacle.
    bool PlaceRobot(Pose pose);
    bool MoveObstacle(std::size_t index, Point center);
    bool SetHand(std::optional<Point> center);
    const std::optional<Point>& Hand() const { return hand_; }

    const PicImage& Image() const { return image_; }   // the chip the robot runs

    // Only while HasProgram().
    SimulationSnapshot Snapshot();
    const std::vector<StepInfo>& Steps() const;

private:
    void Advance(std::uint64_t simUs);
    void AdvanceTo(std::uint64_t end);   // the held key let go on time
    bool Watch();                        // after each kWatchUs: false to stop the slice
    Pose StartPlace() const { return place_.value_or(course_.start); }

    PicImage image_;
    std::vector<SourceStep> source_;
    Course course_;
    std::optional<Pose> place_;
    std::optional<Point> hand_;
    char gear_ = 'L';
    int speed_ = 1;
    bool running_ = false;
    bool stepByStep_ = false, heldAtStep_ = false;
    std::uint32_t entries_ = 0;   // steps the program had entered at the last watch
    std::optional<ProgramView> endView_;
    std::uint8_t switches_ = 0;
    std::optional<std::uint64_t> releaseAt_;   // simulated time the held key goes up
    std::uint64_t keyDownAt_ = 0;
    // Simulated time the slices so far add up to (the chip's clock may stand a cycle past it).
    std::uint64_t target_ = 0;
    std::unique_ptr<Simulation> sim_;
};

}  // namespace zorvik::robot
