// The instrument's microsecond timeline on the real or a virtual clock.
#include "sim/timebase.h"

#include <algorithm>
#include <mutex>
#include <chrono>
#include <thread>

#include "platform/kernel/clock.h"

namespace sim {
namespace {

// Sub-millisecond position on a virtual clock, which counts whole ms only.
// It belongs to one clock and one of its milliseconds: once the clock moves
// on (a Sleep, a test's Advance, another clock installed) it starts from 0.
struct VirtualPosition {
  std::mutex mutex;
  const void* clock = nullptr;
  uint64_t ms = 0;
  uint64_t subMicros = 0;
};
VirtualPosition g_position;

plat::VirtualClock* Virtual() { return dynamic_cast<plat::VirtualClock*>(&plat::CurrentClock()); }

uint64_t HostMicros() {
  // steady_clock is CLOCK_MONOTONIC on Linux: one timeline for all processes.
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

}  // namespace

uint64_t NowMicros() {
  if (plat::VirtualClock* v = Virtual()) {
    std::lock_guard lock(g_position.mutex);
    const uint64_t ms = v->MonotonicMs();
    if (g_position.clock != v || g_position.ms != ms) {
      g_position.clock = v;
      g_position.ms = ms;
      g_position.subMicros = 0;
    }
    return ms * 1000 + g_position.subMicros;
  }
  return HostMicros();
}

void WaitUntilMicros(uint64_t deadline) {
  if (plat::VirtualClock* v = Virtual()) {
    if (deadline <= NowMicros()) return;
    std::lock_guard lock(g_position.mutex);
    const uint64_t ms = v->MonotonicMs();
    if (deadline / 1000 > ms) v->Advance(deadline / 1000 - ms);
    g_position.clock = v;
    g_position.ms = v->MonotonicMs();
    g_position.subMicros = deadline > g_position.ms * 1000 ? deadline - g_position.ms * 1000 : 0;
    if (g_position.subMicros >= 1000) g_position.subMicros = 999;
    return;
  }
  const uint64_t now = HostMicros();
  if (deadline <= now) return;
  std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::microseconds(deadline)));
}

}  // namespace sim
