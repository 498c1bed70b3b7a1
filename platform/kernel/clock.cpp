// The process-wide clock switch, its shorthands, ScopedClock and the
// drift-free periodic timer.
#include "platform/kernel/clock.h"

#include <atomic>

namespace plat {
namespace {

RealClock& TheRealClock() {
  static RealClock clock;
  return clock;
}
std::atomic<Clock*> g_current{nullptr};

}  // namespace

Clock& CurrentClock() {
  Clock* c = g_current.load(std::memory_order_acquire);
  return c != nullptr ? *c : TheRealClock();
}

void SetClock(Clock* clock) {
  g_current.store(clock, std::memory_order_release);
}

uint32_t GetTickCount() {
  return CurrentClock().TickCount();
}
void Sleep(uint32_t ms) {
  CurrentClock().Sleep(ms);
}
SystemTime GetLocalTime() {
  return CurrentClock().LocalTime();
}
uint64_t QueryPerformanceCounter() {
  return CurrentClock().Counter();
}
uint64_t QueryPerformanceFrequency() {
  return CurrentClock().CounterFrequency();
}

ScopedClock::ScopedClock(Clock& c) : previous_(g_current.load(std::memory_order_acquire)) {
  SetClock(&c);
}
ScopedClock::~ScopedClock() {
  SetClock(previous_);
}

PeriodicTimer::PeriodicTimer(uint32_t periodMs)
    : periodMs_(periodMs), next_(CurrentClock().MonotonicMs() + periodMs) {}

void PeriodicTimer::Wait() {
  Clock& clock = CurrentClock();
  clock.SleepUntil(next_);
  const uint64_t now = clock.MonotonicMs();
  if (periodMs_ == 0) {
    next_ = now;
    return;
  }
  next_ += periodMs_;
  // Rounds that overran are skipped, keeping the grid of the first deadline,
  // instead of firing back to back to catch up.
  if (next_ <= now) next_ += ((now - next_) / periodMs_ + 1) * periodMs_;
}

}  // namespace plat
