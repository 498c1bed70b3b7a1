// The process-wide clock switch, its shorthands, the default waiting,
// ScopedClock and the drift-free periodic timer.
#include "platform/kernel/clock.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/kernel/futex.h"
#include "platform/kernel/instrument_clock.h"
#include "platform/kernel/lifetime.h"

namespace plat {
namespace {

RealClock& TheRealClock() {
  static RealClock clock;
  return clock;
}

// The programs the power switch starts find ULMIX_INSTRUMENT_CLOCK=1: their
// threads belong to the instrument and keep its time.
Clock& DefaultClock() {
  static Clock* const clock = []() -> Clock* {
    const char* env = std::getenv(kInstrumentClockEnv);
    if (env != nullptr && std::strcmp(env, "1") == 0) {
      // Kept for the life of the process: threads still wait on it while
      // static objects are destroyed.
      if (InstrumentClock* c = InstrumentClock::Open(InstrumentClock::Role::Participant).release()) return c;
    }
    return &TheRealClock();
  }();
  return *clock;
}

std::atomic<Clock*> g_current{nullptr};

// Here because every program links the clock: a process the power switch
// started is tied to it before main runs.
[[maybe_unused]] const bool g_tiedToPowerSwitch = detail::EndWithPowerSwitch();
std::atomic<uint64_t> g_nextLocalId{1};

}  // namespace

uint64_t NewLocalWaitId() {
  // Top bit set: never equal to the hash of a shared object's name.
  return (uint64_t{1} << 63) | (static_cast<uint64_t>(::getpid()) << 32) | g_nextLocalId.fetch_add(1);
}

void WaitPoint::notify_all() {
  word_.fetch_add(1);
  CurrentClock().Wake(Site());
}

uint64_t Clock::MicrosAtMs(uint64_t ms) {
  const uint64_t nowMs = MonotonicMs();
  const uint64_t now = NowMicros();
  return ms >= nowMs ? now + (ms - nowMs) * 1000
                     : (now > (nowMs - ms) * 1000 ? now - (nowMs - ms) * 1000 : 0);
}

void Clock::WaitOn(const WaitSite& site, uint32_t seen, uint64_t deadline, uint64_t hostSliceMicros) {
  uint64_t host = hostSliceMicros;
  if (deadline != kNoDeadline) {
    const uint64_t now = NowMicros();
    if (deadline <= now) return;
    host = std::min(host, deadline - now);
  }
  detail::FutexWait(site.word, seen, host);
}

void Clock::Wake(const WaitSite& site) {
  detail::FutexWakeAll(site.word);
  InstrumentClock::WakeDeviceWaiters(site);
}

Clock& CurrentClock() {
  Clock* c = g_current.load(std::memory_order_acquire);
  return c != nullptr ? *c : DefaultClock();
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
void Settle() {
  CurrentClock().Settle();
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

uint64_t DeadlineAfterMs(Clock& clock, uint32_t timeoutMs) {
  return timeoutMs == UINT32_MAX ? kNoDeadline : clock.NowMicros() + uint64_t{timeoutMs} * 1000;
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
