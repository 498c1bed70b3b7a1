// Time of the virtual instrument, in microseconds, on the process's clock.
//
// Bus transfers take the time their bits need at the bus frequency, and an
// EEPROM is busy for its write cycle, so the system's polling loops run as
// long as on the instrument. In the instrument's programs this is the
// instrument clock, shared by all processes of the device (so one process
// sees the write cycle another started) and as fast as the run's speed;
// with a plat::VirtualClock installed (unit tests) waiting advances that
// clock, so the same loops run in microseconds and deterministically.
#pragma once

#include <cstdint>

namespace sim {

uint64_t NowMicros();
// Returns once NowMicros() >= deadline. Waits to the absolute deadline, so
// the small overshoots of many short waits do not add up.
void WaitUntilMicros(uint64_t deadline);
inline void WaitMicros(uint64_t us) {
  WaitUntilMicros(NowMicros() + us);
}

}  // namespace sim
