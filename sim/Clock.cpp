#include "sim/Clock.h"

#include <ctime>

namespace zorvik::sim {

void Clock::Wait(unsigned ms) {
    if (virtual_ || !followReal_) addedUs_ += std::uint64_t{ms} * 1000;
    if (!virtual_) {
        // Lived through for real; with followReal_ the wall clock accounts for it.
        struct timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
        while (nanosleep(&ts, &ts) != 0) {
        }
    }
}

}  // namespace zorvik::sim
