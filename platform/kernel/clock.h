// Time: the millisecond tick (32 bits, wraps), sleeping, local time, a
// 64-bit counter, and the waiting that every blocking primitive of the
// platform does. All of it goes through one replaceable clock:
//
//   RealClock        the host's clock (tools, unit tests)
//   VirtualClock     single-threaded unit tests: sleeping advances time at
//                    once, so a 31-second countdown runs in microseconds
//   InstrumentClock  the clock of a virtual instrument, shared by every
//                    process of its device root (instrument_clock.h)
//
// Events, mutexes, message queues, thread and process waits all block in
// Clock::WaitOn, so a clock that keeps account of who waits (the instrument
// clock at --speed max) sees every wait of the instrument.
#pragma once

#include <atomic>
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

// Something threads wait for: a 32-bit word that whoever changes the thing
// waited for increments before calling Clock::Wake, and an identity that is
// the same in every process for objects shared between processes.
struct WaitSite {
  std::atomic<uint32_t>* word = nullptr;
  uint64_t id = 0;
  const char* what = "";  // for reports: "event \"Name\"", "sleep", ...
};

// An identity for an object private to this process.
uint64_t NewLocalWaitId();
// The identity of "the end of host process pid".
uint64_t ProcessWaitId(int32_t pid);

constexpr uint64_t kNoDeadline = UINT64_MAX;

// A wait site private to one process, for waits whose condition is kept
// under a lock of their own (a message queue): read Seen() under that lock,
// and notify_all() after every change.
class WaitPoint {
 public:
  explicit WaitPoint(const char* what = "a wake-up") : what_(what) {}
  uint32_t Seen() const { return word_.load(); }
  void notify_all();
  WaitSite Site() { return WaitSite{&word_, id_, what_}; }

 private:
  std::atomic<uint32_t> word_{0};
  const uint64_t id_ = NewLocalWaitId();
  const char* what_;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual uint32_t TickCount() = 0;  // ms since start, wraps at 2^32
  virtual void Sleep(uint32_t ms) = 0;
  virtual SystemTime LocalTime() = 0;
  virtual uint64_t Counter() = 0;  // monotonic, CounterFrequency() per second
  virtual uint64_t CounterFrequency() = 0;
  // Monotonic milliseconds that never wrap (for deadlines).
  virtual uint64_t MonotonicMs() = 0;
  // Sleeps until MonotonicMs() reaches deadline (returns at once when past).
  virtual void SleepUntil(uint64_t deadlineMs) = 0;

  // The microsecond timeline of waits and of the device models.
  virtual uint64_t NowMicros() = 0;
  virtual void SleepUntilMicros(uint64_t deadline) = 0;
  // The NowMicros() instant at which MonotonicMs() reaches ms.
  virtual uint64_t MicrosAtMs(uint64_t ms);

  // Blocks while *site.word == seen, until deadline (NowMicros timeline,
  // kNoDeadline for none) or, with hostSliceMicros, at most that long of
  // host time. May return early: callers check their condition again.
  virtual void WaitOn(const WaitSite& site, uint32_t seen, uint64_t deadline,
                      uint64_t hostSliceMicros = kNoDeadline);
  // Wakes the waiters of site; the caller has incremented *site.word.
  virtual void Wake(const WaitSite& site);
  // Returns once every other thread that runs at this instant has reached
  // its next wait, without letting time move: what they do now (a request,
  // a flag set) is then seen by the caller. Two threads due at one instant
  // otherwise run in the host's order. Only a clock that keeps the account
  // knows the instant's other threads; the others return at once.
  virtual void Settle() {}

  // Whether this clock keeps the account of waiting threads below.
  virtual bool KeepsAccount() const { return false; }
  // The account of threads and processes (the instrument clock keeps it):
  // a thread being created counts as running from ReserveThread() on, a
  // child process from AdoptProcess() on, until it ends.
  virtual int ReserveThread() { return -1; }
  virtual void StartThread(int /*reserved*/) {}
  virtual void CancelThread(int /*reserved*/) {}  // it could not be created
  virtual void EndThread() {}
  virtual void AdoptProcess(int32_t /*pid*/) {}
  virtual void ProcessCollected(int32_t /*pid*/) {}
};

// The process-wide clock (the real one unless a test installed another, or
// the instrument's own when this process is one of its programs).
Clock& CurrentClock();
// Installs clock as the process-wide clock (nullptr restores the default).
// Not thread-safe against concurrent use: install before starting threads.
void SetClock(Clock* clock);

// Shorthands on the current clock.
uint32_t GetTickCount();
void Sleep(uint32_t ms);
void Settle();
SystemTime GetLocalTime();
uint64_t QueryPerformanceCounter();
uint64_t QueryPerformanceFrequency();
// The deadline (NowMicros timeline) timeoutMs from now; UINT32_MAX: none.
uint64_t DeadlineAfterMs(Clock& clock, uint32_t timeoutMs);

// Waits until ready() holds or the deadline passes; false on time-out.
// ready() must hold once *site.word has been incremented by what made it so.
template <class Ready>
bool WaitUntil(Clock& clock, const WaitSite& site, uint64_t deadline, Ready&& ready) {
  for (;;) {
    const uint32_t seen = site.word->load();
    if (ready()) return true;
    if (deadline != kNoDeadline && clock.NowMicros() >= deadline) return false;
    clock.WaitOn(site, seen, deadline);
  }
}

// The real clock. The tick starts near zero at process start unless
// ULMIX_TICK_BASE is set.
class RealClock final : public Clock {
 public:
  uint32_t TickCount() override;
  void Sleep(uint32_t ms) override;
  SystemTime LocalTime() override;
  uint64_t Counter() override;
  uint64_t CounterFrequency() override;
  uint64_t MonotonicMs() override;
  void SleepUntil(uint64_t deadlineMs) override;
  uint64_t NowMicros() override;  // the host's monotonic clock: one timeline for all processes
  void SleepUntilMicros(uint64_t deadline) override;
};

// Virtual time for single-threaded tests: Sleep advances time immediately.
// Thread-safe (atomic), but only deterministic when one thread sleeps. Waits
// with a time-out on events and mutexes still take host time (another
// thread may be about to signal), counted as the virtual milliseconds.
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
  uint64_t NowMicros() override;
  void SleepUntilMicros(uint64_t deadline) override;  // advances, not counted as sleep
  uint64_t MicrosAtMs(uint64_t ms) override { return ms * 1000; }
  void WaitOn(const WaitSite& site, uint32_t seen, uint64_t deadline, uint64_t hostSliceMicros) override;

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
