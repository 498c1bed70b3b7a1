// The host's clocks behind the instrument's tick, sleep and local time.
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "platform/kernel/clock.h"

namespace plat {
namespace {

using Steady = std::chrono::steady_clock;

// Fixed at the first use of the clock, which is start-up in practice.
Steady::time_point ProcessStart() {
  static const Steady::time_point start = Steady::now();
  return start;
}

// The power switch passes the instrument's uptime, so that both programs of
// one instrument count the same tick.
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

}  // namespace

uint64_t RealClock::MonotonicMs() {
  const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - ProcessStart());
  return TickBase() + static_cast<uint64_t>(since.count());
}

uint32_t RealClock::TickCount() {
  return static_cast<uint32_t>(MonotonicMs());
}

void RealClock::Sleep(uint32_t ms) {
  if (ms == 0) {
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void RealClock::SleepUntil(uint64_t deadlineMs) {
  const uint64_t base = TickBase();
  if (deadlineMs <= base) return;
  std::this_thread::sleep_until(ProcessStart() + std::chrono::milliseconds(deadlineMs - base));
}

SystemTime RealClock::LocalTime() {
  const auto now = std::chrono::system_clock::now();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  const std::time_t secs = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  localtime_r(&secs, &tm);
  SystemTime t;
  t.year = static_cast<uint16_t>(tm.tm_year + 1900);
  t.month = static_cast<uint16_t>(tm.tm_mon + 1);
  t.dayOfWeek = static_cast<uint16_t>(tm.tm_wday);
  t.day = static_cast<uint16_t>(tm.tm_mday);
  t.hour = static_cast<uint16_t>(tm.tm_hour);
  t.minute = static_cast<uint16_t>(tm.tm_min);
  t.second = static_cast<uint16_t>(tm.tm_sec);
  t.milliseconds = static_cast<uint16_t>(ms % 1000);
  return t;
}

uint64_t RealClock::Counter() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(Steady::now() - ProcessStart()).count());
}

uint64_t RealClock::CounterFrequency() {
  return 1000000000u;
}

}  // namespace plat
