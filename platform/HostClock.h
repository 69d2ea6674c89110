// The host's own time, for the real device backends (their test stand-ins keep time of their own).
#pragma once

#include <cstdint>

namespace zorvik {

// Sleeps the whole `ms`, signals or not.
void HostSleepMs(unsigned ms);
// Milliseconds of the monotonic clock: never set back, so good for "a second since".
std::uint64_t HostNowMs();

}  // namespace zorvik
