// The remote control as the robot's receiver module puts it out on RA3: high while nothing
// arrives, low during each mark of a Sony 12-bit frame. A frame is a 2.4 ms start mark, then
// twelve bits, least significant first, each a 0.6 ms space and a mark of 0.6 ms (0) or
// 1.2 ms (1): seven command bits (keys 1-9 send 0-8, key 0 sends 9), then the TV's address 1.
// While a key is held the frame repeats every 45 ms, start to start; a frame once begun is
// always sent whole.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

namespace zorvik::robot {

class RemoteControl {
public:
    static constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();
    static constexpr std::uint64_t kRepeat = 45'000;   // us
    // The shortest press robotsim and the robot window give a key: it still sends three frames.
    static constexpr std::uint64_t kShortPress = 100'000;   // us

    // The level changes of one frame, in microseconds from its start (the last one back high).
    struct Edge {
        std::uint32_t offset;
        bool level;
    };
    static std::vector<Edge> Frame(int key);

    void Hold(int key, std::uint64_t now);   // 0-9; another key replaces it from the next frame
    void Release() { held_ = -1; }
    int Held() const { return held_; }

    bool Level() const { return level_; }
    std::uint64_t NextEvent() const {
        if (inFrame_) return frameStart_ + frame_[next_].offset;
        return held_ >= 0 ? earliestStart_ : kNever;
    }
    // Applies every change due at or before `now`; true when the level changed.
    bool Fire(std::uint64_t now);

private:
    int held_ = -1;
    bool level_ = true;
    bool inFrame_ = false;
    std::vector<Edge> frame_;
    std::size_t next_ = 0;
    std::uint64_t frameStart_ = 0;
    std::uint64_t earliestStart_ = 0;   // a new frame keeps the 45 ms spacing
};

}  // namespace zorvik::robot
