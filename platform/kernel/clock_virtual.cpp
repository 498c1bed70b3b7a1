// Virtual time for tests: nothing waits, sleeping moves the time forward.
#include <atomic>
#include <mutex>

#include "platform/kernel/calendar.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/futex.h"

namespace plat {

struct VirtualClock::State {
  std::atomic<uint64_t> nowMicros{0};
  std::atomic<uint64_t> sleptMs{0};
  std::mutex localMutex;
  int64_t localAtZero = 0;  // local time (epoch ms) when now == 0
};

VirtualClock::VirtualClock(uint64_t startMs) : state_(std::make_shared<State>()) {
  state_->nowMicros = startMs * 1000;
  // A fixed, ordinary date, so that tests that print local time are stable.
  SystemTime start;
  start.year = 2024;
  start.month = 1;
  start.day = 15;
  start.hour = 8;
  SetLocalTime(start);
}

uint64_t VirtualClock::MonotonicMs() {
  return state_->nowMicros.load() / 1000;
}
uint32_t VirtualClock::TickCount() {
  return static_cast<uint32_t>(MonotonicMs());
}
uint64_t VirtualClock::NowMicros() {
  return state_->nowMicros.load();
}

namespace {

// Moves virtual time on by whole milliseconds. The microseconds the device
// models' bus times added within the current millisecond are dropped: the
// tests count whole milliseconds, and a sleep ends on a millisecond.
void AdvanceMs(std::atomic<uint64_t>& now, uint64_t ms) {
  if (ms == 0) return;
  uint64_t t = now.load();
  while (!now.compare_exchange_weak(t, (t / 1000 + ms) * 1000)) {
  }
}

}  // namespace

void VirtualClock::Sleep(uint32_t ms) {
  AdvanceMs(state_->nowMicros, ms);
  state_->sleptMs += ms;
}

void VirtualClock::SleepUntil(uint64_t deadlineMs) {
  const uint64_t before = MonotonicMs();
  if (deadlineMs <= before) return;
  AdvanceMs(state_->nowMicros, deadlineMs - before);
  state_->sleptMs += deadlineMs - before;
}

void VirtualClock::SleepUntilMicros(uint64_t deadline) {
  uint64_t now = state_->nowMicros.load();
  while (now < deadline && !state_->nowMicros.compare_exchange_weak(now, deadline)) {
  }
}

void VirtualClock::WaitOn(const WaitSite& site, uint32_t seen, uint64_t deadline, uint64_t hostSliceMicros) {
  // Virtual time stands still while this thread waits, so the time-out is
  // served in host time: the thread that signals is a real one.
  uint64_t host = hostSliceMicros;
  if (deadline != kNoDeadline) {
    const uint64_t now = NowMicros();
    if (deadline <= now) return;
    host = std::min(host, deadline - now);
  }
  detail::FutexWait(site.word, seen, host);
  if (deadline != kNoDeadline && site.word->load() == seen) SleepUntilMicros(deadline);
}

void VirtualClock::Advance(uint64_t ms) {
  AdvanceMs(state_->nowMicros, ms);
}

SystemTime VirtualClock::LocalTime() {
  std::lock_guard<std::mutex> lock(state_->localMutex);
  return detail::FromEpochMs(state_->localAtZero + static_cast<int64_t>(MonotonicMs()));
}

void VirtualClock::SetLocalTime(const SystemTime& t) {
  // A date that does not exist (30 February, month 0) is refused, like the
  // instrument's SetLocalTime.
  if (!detail::ValidLocalTime(t)) return;
  std::lock_guard<std::mutex> lock(state_->localMutex);
  state_->localAtZero = detail::ToEpochMs(t) - static_cast<int64_t>(MonotonicMs());
}

uint64_t VirtualClock::Counter() {
  return state_->nowMicros.load();
}
uint64_t VirtualClock::CounterFrequency() {
  return 1000000;
}
uint64_t VirtualClock::TotalSlept() const {
  return state_->sleptMs.load();
}

}  // namespace plat
