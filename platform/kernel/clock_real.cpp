// The host's clocks behind the instrument's tick, sleep and local time.
#include <time.h>

#include <cerrno>
#include <cstdlib>

#include "platform/kernel/calendar.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/futex.h"

namespace plat {
namespace {

// Fixed at the first use of the clock, which is start-up in practice.
uint64_t ProcessStartMicros() {
  static const uint64_t start = detail::HostMonotonicMicros();
  return start;
}

// Read once and then kept. Unset or non-numeric text gives 0, and digits before other text still
// count. A base of 4294967290 makes TickCount wrap 6 ms after the start, while NowMicros and
// Counter ignore the base.
uint64_t TickBase() {
  static const uint64_t base = [] {
    const char* env = std::getenv("ULMIX_TICK_BASE");
    if (env == nullptr) return uint64_t{0};
    char* end = nullptr;
    const unsigned long long v = std::strtoull(env, &end, 10);
    return end != env ? static_cast<uint64_t>(v) : uint64_t{0};
  }();
  return base;
}

void HostSleepMicros(uint64_t us) {
  timespec ts{static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000};
  // nanosleep writes the time left back into ts, so a sleep cut short by a signal resumes with the
  // remainder instead of starting over.
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

}  // namespace

uint64_t RealClock::MonotonicMs() {
  const uint64_t start = ProcessStartMicros();  // first: the first call fixes it
  return TickBase() + (detail::HostMonotonicMicros() - start) / 1000;
}

uint32_t RealClock::TickCount() {
  return static_cast<uint32_t>(MonotonicMs());
}

void RealClock::Sleep(uint32_t ms) {
  if (ms == 0) {
    ::sched_yield();
    return;
  }
  // Widened before multiplying, since a 32-bit product would overflow from 4294968 ms on.
  HostSleepMicros(uint64_t{ms} * 1000);
}

void RealClock::SleepUntil(uint64_t deadlineMs) {
  SleepUntilMicros(MicrosAtMs(deadlineMs));
}

uint64_t RealClock::NowMicros() {
  return detail::HostMonotonicMicros();
}

void RealClock::SleepUntilMicros(uint64_t deadline) {
  const uint64_t now = NowMicros();
  // The test also guards the unsigned subtraction, which for a past deadline would wrap into an
  // enormous sleep.
  if (deadline > now) HostSleepMicros(deadline - now);
}

SystemTime RealClock::LocalTime() {
  return detail::FromEpochMs(detail::HostLocalEpochMs());
}

uint64_t RealClock::Counter() {
  const uint64_t start = ProcessStartMicros();
  // Scaled to nanoseconds to match CounterFrequency, though the value moves in steps of 1000.
  return (detail::HostMonotonicMicros() - start) * 1000;
}

uint64_t RealClock::CounterFrequency() {
  return 1000000000u;
}

}  // namespace plat
