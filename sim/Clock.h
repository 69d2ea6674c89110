// The simulated device clock, in microseconds.
//
// Device time = waits (virtual ones added, real ones lived through) + 1 µs per port access +,
// when following real time, the wall time since the board was made. Reading the wall clock is
// the expensive part, so NowUs() is only called where a time is needed (a programming cycle in
// progress, the trace, the stats).
#pragma once

#include <chrono>
#include <cstdint>

namespace zorvik::sim {

class Clock {
public:
    Clock(bool virtualWaits, bool followRealTime)
        : virtual_(virtualWaits), followReal_(followRealTime),
          start_(std::chrono::steady_clock::now()) {}

    std::uint64_t NowUs() const {
        std::uint64_t t = addedUs_;
        if (followReal_) {
            t += static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                                std::chrono::steady_clock::now() - start_)
                                                .count());
        }
        return t;
    }

    // One port access.
    void Access() { ++addedUs_; }
    // A wait: virtual waits move the clock at once; real ones sleep.
    void Wait(unsigned ms);
    // Moves the clock without waiting (tests).
    void Advance(std::uint64_t us) { addedUs_ += us; }

    bool IsVirtual() const { return virtual_; }

private:
    bool virtual_;
    bool followReal_;
    std::chrono::steady_clock::time_point start_;
    std::uint64_t addedUs_ = 0;
};

}  // namespace zorvik::sim
