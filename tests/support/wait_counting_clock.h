// A clock for tests: the host's, counting the waits that began, so that a
// test can wait for its waiters to be in their waits before it sets what they
// wait for (or before it looks at what must not have happened), where a
// sleep would only hope that they got there.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/kernel/clock.h"

namespace ulmix_test {

class WaitCountingClock final : public plat::Clock {
 public:
  uint32_t TickCount() override { return real_.TickCount(); }
  void Sleep(uint32_t ms) override { real_.Sleep(ms); }
  plat::SystemTime LocalTime() override { return real_.LocalTime(); }
  uint64_t Counter() override { return real_.Counter(); }
  uint64_t CounterFrequency() override { return real_.CounterFrequency(); }
  uint64_t MonotonicMs() override { return real_.MonotonicMs(); }
  void SleepUntil(uint64_t deadlineMs) override { real_.SleepUntil(deadlineMs); }
  uint64_t NowMicros() override { return real_.NowMicros(); }
  void SleepUntilMicros(uint64_t deadline) override { real_.SleepUntilMicros(deadline); }
  void WaitOn(const plat::WaitSite& site, uint32_t seen, uint64_t deadline,
              uint64_t hostSliceMicros) override {
    waits_.fetch_add(1);
    real_.WaitOn(site, seen, deadline, hostSliceMicros);
  }
  uint32_t Waits() const { return waits_.load(); }
  // Until at least count waits have begun; false after 10 s.
  bool AwaitWaits(uint32_t count) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (waits_.load() < count) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::yield();
    }
    return true;
  }

 private:
  plat::RealClock real_;
  std::atomic<uint32_t> waits_{0};
};

}  // namespace ulmix_test
