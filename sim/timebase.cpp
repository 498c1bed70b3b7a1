// The instrument's microsecond timeline on the real or a virtual clock.
#include "sim/timebase.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/kernel/clock.h"

namespace sim {
namespace {

// Sub-millisecond position on a virtual clock, which counts whole ms only.
std::atomic<uint64_t> g_virtualMicros{0};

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
    const uint64_t clockMicros = v->MonotonicMs() * 1000;
    uint64_t mine = g_virtualMicros.load();
    // Somebody else advanced the clock (a Sleep): follow it.
    while (mine < clockMicros && !g_virtualMicros.compare_exchange_weak(mine, clockMicros)) {
    }
    return std::max(mine, clockMicros);
  }
  return HostMicros();
}

void WaitUntilMicros(uint64_t deadline) {
  if (plat::VirtualClock* v = Virtual()) {
    uint64_t mine = NowMicros();
    while (mine < deadline && !g_virtualMicros.compare_exchange_weak(mine, deadline)) {
    }
    const uint64_t clockMs = v->MonotonicMs();
    if (deadline / 1000 > clockMs) v->Advance(deadline / 1000 - clockMs);
    return;
  }
  const uint64_t now = HostMicros();
  if (deadline <= now) return;
  std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::microseconds(deadline)));
}

}  // namespace sim
