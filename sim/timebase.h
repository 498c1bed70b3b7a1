// Time of the virtual instrument, in microseconds.
//
// Bus transfers take the time their bits need at the bus frequency, and an
// EEPROM is busy for its write cycle, so the system's polling loops run as
// long as on the instrument. With the real clock the timeline is the host's
// monotonic clock (shared by all processes, so one process can see the write
// cycle another started). With a plat::VirtualClock installed (unit tests)
// waiting advances that clock instead, so the same loops run in microseconds
// of host time and deterministically.
#pragma once

#include <cstdint>

namespace sim {

uint64_t NowMicros();
// Returns once NowMicros() >= deadline. Waits to the absolute deadline, so
// the small overshoots of many short waits do not add up.
void WaitUntilMicros(uint64_t deadline);
inline void WaitMicros(uint64_t us) { WaitUntilMicros(NowMicros() + us); }

}  // namespace sim
