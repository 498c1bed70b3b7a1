// Time: the millisecond tick (32 bits, wraps), sleeping, local time and a
// 64-bit counter. All of it goes through one replaceable clock, so that unit
// tests can install a VirtualClock on which sleeping advances time at once:
// a 31-second countdown or a 500 ms battery test then runs in microseconds.
#pragma once

#include <cstdint>
#include <memory>

namespace plat {

struct SystemTime {
  uint16_t year = 0;
  uint16_t month = 0;      // 1-12
  uint16_t dayOfWeek = 0;  // 0 = Sunday
  uint16_t day = 0;        // 1-31
  uint16_t hour = 0;
  uint16_t minute = 0;
  uint16_t second = 0;
  uint16_t milliseconds = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual uint32_t TickCount() = 0;           // ms since start, wraps at 2^32
  virtual void Sleep(uint32_t ms) = 0;
  virtual SystemTime LocalTime() = 0;
  virtual uint64_t Counter() = 0;             // monotonic, CounterFrequency() per second
  virtual uint64_t CounterFrequency() = 0;
  // Monotonic milliseconds that never wrap (for deadlines).
  virtual uint64_t MonotonicMs() = 0;
  // Sleeps until MonotonicMs() reaches deadline (returns at once when past).
  virtual void SleepUntil(uint64_t deadlineMs) = 0;
};

// The process-wide clock (the real one unless a test installed another).
Clock& CurrentClock();
// Installs clock as the process-wide clock (nullptr restores the real one).
// Not thread-safe against concurrent use: install before starting threads.
void SetClock(Clock* clock);

// Shorthands on the current clock.
uint32_t GetTickCount();
void Sleep(uint32_t ms);
SystemTime GetLocalTime();
uint64_t QueryPerformanceCounter();
uint64_t QueryPerformanceFrequency();

// The real clock. The tick starts near zero at process start unless
// ULMIX_TICK_BASE is set (the power switch passes the instrument's uptime so
// that both programs share one tick).
class RealClock final : public Clock {
 public:
  uint32_t TickCount() override;
  void Sleep(uint32_t ms) override;
  SystemTime LocalTime() override;
  uint64_t Counter() override;
  uint64_t CounterFrequency() override;
  uint64_t MonotonicMs() override;
  void SleepUntil(uint64_t deadlineMs) override;
};

// Virtual time for single-threaded tests: Sleep advances time immediately.
// Thread-safe (atomic), but only deterministic when one thread sleeps.
class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(uint64_t startMs = 0);
  uint32_t TickCount() override;
  void Sleep(uint32_t ms) override;
  SystemTime LocalTime() override;
  uint64_t Counter() override;
  uint64_t CounterFrequency() override;
  uint64_t MonotonicMs() override;
  void SleepUntil(uint64_t deadlineMs) override;

  void Advance(uint64_t ms);
  void SetLocalTime(const SystemTime& t);  // local time at the current instant
  uint64_t TotalSlept() const;             // ms spent in Sleep/SleepUntil

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// Installs a clock for the lifetime of the object (tests).
class ScopedClock {
 public:
  explicit ScopedClock(Clock& c);
  ~ScopedClock();
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  Clock* previous_;
};

// A periodic loop that sleeps to absolute deadlines, so that 10 ms and
// 200 ms periods do not drift with the work done in each round.
class PeriodicTimer {
 public:
  explicit PeriodicTimer(uint32_t periodMs);
  void Wait();  // sleeps until the next deadline (skips missed ones)
  uint32_t Period() const { return periodMs_; }

 private:
  uint32_t periodMs_;
  uint64_t next_;
};

}  // namespace plat
