#include "robot/RobotRun.h"

#include <algorithm>

#include "image/ProgramImage.h"

namespace zorvik::robot {

bool ImageHoldsProgram(const zorvik::ProgramImage& image) {
    // The preset image: word 0 cleared, every other word erased.
    if (image.ImageWords[0] != 0) return true;
    return std::any_of(image.ImageWords.begin() + 1, image.ImageWords.end(),
                       [](std::int32_t w) { return w != 0x3FFF; });
}

PicImage ChipImage(const zorvik::ProgramImage& image) {
    PicImage pic = ImageFromProgram(image);
    const int last = std::clamp<int>(image.LastLoadedIndex, -1, static_cast<int>(pic.program.size()) - 1);
    std::fill(pic.program.begin() + (last + 1), pic.program.end(), std::uint16_t{0x3FFF});
    return pic;
}

RobotRun::RobotRun() { BuiltinCourse(BuiltinCourseNames().front(), course_); }

RobotRun::~RobotRun() = default;

void RobotRun::Load(const PicImage& image, char gear, std::vector<SourceStep> source) {
    image_ = image;
    gear_ = gear;
    source_ = std::move(source);
    sim_.reset();   // Restart() makes it anew
    Restart();
}

void RobotRun::Clear() {
    sim_.reset();
    releaseAt_.reset();
}

void RobotRun::SetCourse(Course course) {
    course_ = std::move(course);
    place_.reset();
    hand_.reset();
    if (sim_) Restart();
}

void RobotRun::Restart() {
    sim_ = std::make_unique<Simulation>(image_, course_, gear_, place_);
    if (!source_.empty()) sim_->SetSource(source_);
    if (hand_) sim_->SetHand(hand_);
    sim_->SetConnectorInputs(switches_);
    releaseAt_.reset();
    target_ = 0;
    entries_ = 0;
    heldAtStep_ = false;
    endView_.reset();
}

std::uint64_t RobotRun::Now() const { return sim_ ? sim_->Now() : 0; }

std::uint64_t RobotRun::Tick(std::uint64_t wallUs) {
    if (!Running()) return 0;
    const std::uint64_t from = target_;
    Advance(std::min(wallUs, kMaxSliceUs) * static_cast<std::uint64_t>(speed_));
    return target_ - from;
}

void RobotRun::Advance(std::uint64_t simUs) {
    const std::uint64_t end = target_ + simUs;
    while (target_ < end) {
        AdvanceTo(std::min(end, target_ + kWatchUs));
        if (!Watch()) break;
    }
}

void RobotRun::AdvanceTo(std::uint64_t end) {
    // A key let go before its least hold goes up at that moment, within the slice.
    if (releaseAt_ && *releaseAt_ < end) {
        const std::uint64_t at = std::max(*releaseAt_, target_);
        sim_->Advance(at - target_);
        target_ = at;
        sim_->ReleaseRemoteKey();
        releaseAt_.reset();
    }
    sim_->Advance(end - target_);
    target_ = end;
}

bool RobotRun::Watch() {
    const ProgramView& view = sim_->Program();
    if (view.ended && !endView_) endView_ = view;
    if (view.entries == entries_) return true;
    entries_ = view.entries;
    if (!stepByStep_) return true;
    running_ = false;
    heldAtStep_ = true;
    return false;
}

void RobotRun::PressKey(int key) {
    if (!sim_ || key < 0 || key > 9) return;
    sim_->HoldRemoteKey(key);
    keyDownAt_ = target_;
    releaseAt_.reset();
}

void RobotRun::ReleaseKey() {
    if (HeldKey() < 0) return;
    const std::uint64_t earliest = keyDownAt_ + kMinKeyHoldUs;
    if (target_ >= earliest) {
        sim_->ReleaseRemoteKey();
    } else {
        releaseAt_ = earliest;
    }
}

void RobotRun::SetSwitches(std::uint8_t pins5to2) {
    switches_ = pins5to2 & 0x0F;
    if (sim_) sim_->SetConnectorInputs(switches_);
}

bool RobotRun::PlaceRobot(Pose pose) {
    if (!Simulation::Fits({pose.x, pose.y}, course_, hand_) || (sim_ && !sim_->SetPose(pose))) return false;
    place_ = pose;
    return true;
}

bool RobotRun::MoveObstacle(std::size_t index, Point center) {
    if (index >= course_.obstacles.size()) return false;
    Course moved = course_;
    moved.obstacles[index].center = center;
    const Pose start = StartPlace();
    if (!Simulation::Fits({start.x, start.y}, moved, hand_) || (sim_ && !sim_->MoveObstacle(index, center)))
        return false;
    course_ = std::move(moved);
    return true;
}

bool RobotRun::SetHand(std::optional<Point> center) {
    const Pose start = StartPlace();
    if (center && (!Simulation::HandFits(*center, course_) || !Simulation::Fits({start.x, start.y}, course_, center)))
        return false;
    if (sim_ && !sim_->SetHand(center)) return false;
    hand_ = center;
    return true;
}

SimulationSnapshot RobotRun::Snapshot() { return sim_->Snapshot(); }

const std::vector<StepInfo>& RobotRun::Steps() const { return sim_->Steps(); }

}  // namespace zorvik::robot
