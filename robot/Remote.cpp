#include "robot/Remote.h"

#include <algorithm>

namespace zorvik::robot {

std::vector<RemoteControl::Edge> RemoteControl::Frame(int key) {
    const int command = key == 0 ? 9 : key - 1;
    const int bits = command | (1 << 7);
    std::vector<Edge> edges{{0, false}};
    std::uint32_t t = 2400;
    for (int i = 0; i < 12; ++i) {
        edges.push_back({t, true});
        t += 600;
        edges.push_back({t, false});
        t += ((bits >> i) & 1) ? 1200 : 600;
    }
    edges.push_back({t, true});
    return edges;
}

void RemoteControl::Hold(int key, std::uint64_t now) {
    if (key < 0 || key > 9) return;
    if (held_ < 0 && !inFrame_) earliestStart_ = std::max(earliestStart_, now);
    held_ = key;
}

bool RemoteControl::Fire(std::uint64_t now) {
    const bool before = level_;
    while (NextEvent() <= now) {
        if (!inFrame_) {
            frame_ = Frame(held_);
            frameStart_ = earliestStart_;
            earliestStart_ = frameStart_ + kRepeat;
            next_ = 0;
            inFrame_ = true;
        }
        level_ = frame_[next_].level;
        if (++next_ == frame_.size()) inFrame_ = false;
    }
    return level_ != before;
}

}  // namespace zorvik::robot
