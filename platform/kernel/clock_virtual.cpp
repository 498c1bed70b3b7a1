// Virtual time for tests: nothing waits, sleeping moves the time forward.
#include <atomic>
#include <chrono>
#include <mutex>

#include "platform/kernel/clock.h"

namespace plat {
namespace {

using namespace std::chrono;

// Local time is kept as milliseconds since 1970 (as a calendar, no zone).
int64_t ToEpochMs(const SystemTime& t) {
  const sys_days day = year_month_day(year(t.year), month(t.month), std::chrono::day(t.day));
  return duration_cast<milliseconds>(day.time_since_epoch()).count() +
         ((int64_t{t.hour} * 60 + t.minute) * 60 + t.second) * 1000 + t.milliseconds;
}

SystemTime FromEpochMs(int64_t ms) {
  const sys_days day = floor<days>(sys_time<milliseconds>(milliseconds(ms)));
  const year_month_day ymd(day);
  int64_t rest = ms - duration_cast<milliseconds>(day.time_since_epoch()).count();
  SystemTime t;
  t.year = static_cast<uint16_t>(static_cast<int>(ymd.year()));
  t.month = static_cast<uint16_t>(static_cast<unsigned>(ymd.month()));
  t.day = static_cast<uint16_t>(static_cast<unsigned>(ymd.day()));
  t.dayOfWeek = static_cast<uint16_t>(weekday(day).c_encoding());
  t.milliseconds = static_cast<uint16_t>(rest % 1000);
  rest /= 1000;
  t.second = static_cast<uint16_t>(rest % 60);
  rest /= 60;
  t.minute = static_cast<uint16_t>(rest % 60);
  t.hour = static_cast<uint16_t>(rest / 60);
  return t;
}

}  // namespace

struct VirtualClock::State {
  std::atomic<uint64_t> now{0};
  std::atomic<uint64_t> slept{0};
  std::mutex localMutex;
  int64_t localAtZero = 0;  // local time (epoch ms) when now == 0
};

VirtualClock::VirtualClock(uint64_t startMs) : state_(std::make_shared<State>()) {
  state_->now = startMs;
  // A fixed, ordinary date, so that tests that print local time are stable.
  SystemTime start;
  start.year = 2024;
  start.month = 1;
  start.day = 15;
  start.hour = 8;
  SetLocalTime(start);
}

uint64_t VirtualClock::MonotonicMs() {
  return state_->now.load();
}
uint32_t VirtualClock::TickCount() {
  return static_cast<uint32_t>(state_->now.load());
}

void VirtualClock::Sleep(uint32_t ms) {
  state_->now += ms;
  state_->slept += ms;
}

void VirtualClock::SleepUntil(uint64_t deadlineMs) {
  uint64_t now = state_->now.load();
  while (now < deadlineMs && !state_->now.compare_exchange_weak(now, deadlineMs)) {
  }
  if (now < deadlineMs) state_->slept += deadlineMs - now;
}

void VirtualClock::Advance(uint64_t ms) {
  state_->now += ms;
}

SystemTime VirtualClock::LocalTime() {
  std::lock_guard<std::mutex> lock(state_->localMutex);
  return FromEpochMs(state_->localAtZero + static_cast<int64_t>(state_->now.load()));
}

void VirtualClock::SetLocalTime(const SystemTime& t) {
  // A date that does not exist (30 February, month 0) is refused, like the
  // instrument's SetLocalTime.
  if (!year_month_day(year(t.year), month(t.month), std::chrono::day(t.day)).ok() || t.hour > 23 ||
      t.minute > 59 || t.second > 59 || t.milliseconds > 999) {
    return;
  }
  std::lock_guard<std::mutex> lock(state_->localMutex);
  state_->localAtZero = ToEpochMs(t) - static_cast<int64_t>(state_->now.load());
}

uint64_t VirtualClock::Counter() {
  return state_->now.load() * 1000;
}
uint64_t VirtualClock::CounterFrequency() {
  return 1000000;
}
uint64_t VirtualClock::TotalSlept() const {
  return state_->slept.load();
}

}  // namespace plat
