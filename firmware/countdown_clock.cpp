/*
 * Keeps one process-wide countdown clock and hands out the time passed in portions. A start stores
 * the first reading, and each COUNTDOWN_TakeElapsed measures from the stored reading and replaces
 * it. One lock guards mode, readings and active flag together.
 */
#include "firmware/countdown_clock.h"

#include <limits>
#include <mutex>

#include "platform/kernel/clock.h"
#include "platform/kernel/sync.h"

namespace {

// Started from module threads, read by the checker thread.
struct CountdownClock {
  plat::CriticalSection lock;
  bool active = false;
  eCOUNTDOWN_MODE mode = COUNTDOWN_MODE_TICKS;
  uint32_t lastTicks = 0;
  uint64_t lastCounter = 0;
};

CountdownClock& Clock() {
  static CountdownClock c;
  return c;
}

}  // namespace

double COUNTDOWN_Elapsed(uint64_t last, uint64_t current, uint64_t largest) {
  if (current < last) return static_cast<double>(largest - last) + static_cast<double>(current);
  // Subtracted as integers before converting, since counter readings above 2^53 would lose their
  // low bits as doubles.
  return static_cast<double>(current - last);
}

void COUNTDOWN_StartTicks() {
  CountdownClock& c = Clock();
  std::lock_guard guard(c.lock);
  c.lastTicks = plat::GetTickCount();
  c.mode = COUNTDOWN_MODE_TICKS;
  c.active = true;
}

void COUNTDOWN_StartCounter() {
  CountdownClock& c = Clock();
  std::lock_guard guard(c.lock);
  c.lastCounter = plat::QueryPerformanceCounter();
  c.mode = COUNTDOWN_MODE_COUNTER;
  c.active = true;
}

bool COUNTDOWN_IsActive() {
  CountdownClock& c = Clock();
  std::lock_guard guard(c.lock);
  return c.active;
}

void COUNTDOWN_Stop() {
  CountdownClock& c = Clock();
  std::lock_guard guard(c.lock);
  c.active = false;
}

bool COUNTDOWN_TakeElapsed(double* elapsed) {
  CountdownClock& c = Clock();
  std::lock_guard guard(c.lock);
  // *elapsed is left untouched here, so the caller must check the result first.
  if (!c.active) return false;
  if (c.mode == COUNTDOWN_MODE_TICKS) {
    const uint32_t now = plat::GetTickCount();
    *elapsed = COUNTDOWN_Elapsed(c.lastTicks, now, std::numeric_limits<uint32_t>::max());
    // Moving the reference makes the portions add up: started at 1000, calls at 1250 and 1600 give
    // 250 and 350.
    c.lastTicks = now;
  } else {
    const uint64_t now = plat::QueryPerformanceCounter();
    *elapsed = COUNTDOWN_Elapsed(c.lastCounter, now, std::numeric_limits<uint64_t>::max());
    c.lastCounter = now;
  }
  return true;
}
