// The instrument's microsecond timeline is the clock's own.
#include "sim/timebase.h"

#include "platform/kernel/clock.h"

namespace sim {

uint64_t NowMicros() {
  return plat::CurrentClock().NowMicros();
}

void WaitUntilMicros(uint64_t deadline) {
  plat::CurrentClock().SleepUntilMicros(deadline);
}

}  // namespace sim
