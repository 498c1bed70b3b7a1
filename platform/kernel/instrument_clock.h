// The instrument clock: one time for every process of a device root (the
// power switch, the shell, the firmware, the tools), kept in a shared block
// of DIR/hw/.sync and started by the power switch at power-on.
//
// Instrument time only moves when every instrument thread waits: the clock
// keeps an account of the threads of the instrument's processes (each one
// running or waiting, with its deadline), and when the last running thread
// starts to wait, time jumps to the earliest deadline. How soon it may jump
// is the pace:
//
//   paced (--speed N)  not before the wall clock, N times faster, has
//                      reached the deadline (N = 1: real time)
//   as fast as possible (--speed max)  at once
//
// So the host's own work takes no instrument time at any speed, and a boot
// shows the same times at every speed. At full speed, everything waiting
// with no deadline (and no way out) for a while of host time is a deadlock:
// the clock records a report that names the waiting threads.
//
// A thread blocked on anything else (a host mutex, a socket, the disk)
// counts as running, which is safe: time waits for it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/kernel/clock.h"

namespace plat {

// Set to "1" in the environment of the instrument's programs.
inline constexpr char kInstrumentClockEnv[] = "ULMIX_INSTRUMENT_CLOCK";

struct InstrumentClockSettings {
  double speed = 1.0;              // paced: instrument seconds per wall second
  bool asFastAsPossible = false;   // --speed max
  int64_t localTimeAtPowerOn = 0;  // ms since 1970 as a calendar; 0: the host's date
  // Instrument time stands still this long after power-on (0: never), so a
  // time-out cannot be jumped over: every wait due later then lasts until the
  // power switch ends the instrument.
  uint64_t stopAtMs = 0;
};

class InstrumentClock final : public Clock {
 public:
  enum class Role {
    Participant,  // a program of the instrument: its threads are in the account
    Observer,     // the host side (power switch, tools): reads time, never holds it
  };

  // Power-on: (re)starts the clock of the current device root. Instrument
  // time goes on from where the last power cycle left it (so times recorded
  // in the hardware state stay in order); the tick starts at 0 and the local
  // time at the settings' date. Forgets every thread of an earlier cycle.
  static bool PowerOn(const InstrumentClockSettings& settings, std::string* error);
  // The clock of the current device root; nullptr when it was never powered on.
  static std::unique_ptr<InstrumentClock> Open(Role role);
  // A clock of this process alone, for a host tool that runs the instrument's
  // code on a device image: the same account and pace, but in the process's
  // own memory, so it never meets the time of an instrument that runs on the
  // same device root. Every thread of the process takes part. Its time starts
  // at startMicros (where the device's instrument time stands, so that what
  // the tool stamps into the hardware state comes after what is there).
  // A wait on an object other processes signal (a named mutex or event) waits
  // for them in host time, as long as its time-out at the pace (at full speed:
  // as at speed 1), and then lets time reach the time-out: they are outside
  // this clock's account.
  static std::unique_ptr<InstrumentClock> OwnClock(const InstrumentClockSettings& settings,
                                                   uint64_t startMicros);
  ~InstrumentClock() override;

  uint32_t TickCount() override;
  void Sleep(uint32_t ms) override;
  SystemTime LocalTime() override;
  uint64_t Counter() override;
  uint64_t CounterFrequency() override;
  uint64_t MonotonicMs() override;
  void SleepUntil(uint64_t deadlineMs) override;
  uint64_t NowMicros() override;
  void SleepUntilMicros(uint64_t deadline) override;
  uint64_t MicrosAtMs(uint64_t ms) override;
  void WaitOn(const WaitSite& site, uint32_t seen, uint64_t deadline, uint64_t hostSliceMicros) override;
  void Wake(const WaitSite& site) override;
  // A wait due at the instant itself: time jumps nowhere, and the wait is
  // over when every running thread has come to wait. Threads that settle
  // one instant go on one at a time, the highest priority (the lowest
  // number) first, as the instrument's scheduler would run them; threads
  // of one priority in the order they were created.
  void Settle() override;
  bool KeepsAccount() const override { return true; }
  int ReserveThread() override;
  void StartThread(int reserved) override;
  void CancelThread(int reserved) override;
  void EndThread() override;
  void AdoptProcess(int32_t pid) override;
  void ProcessCollected(int32_t pid) override;

  // For a waker on another clock (the host's, a tool's own): flips the
  // waiters of a shared object (a named mutex or event, the display) in the
  // instrument clock of the device root, who sleep until their own business
  // (a deadline, a wake-up) and would not see the object's word move.
  static void WakeDeviceWaiters(const WaitSite& site);

  // For the power switch and the boot report.
  uint64_t PowerOnMicros();
  double Speed();
  bool AsFastAsPossible();
  // Empty while there is no deadlock; else the report naming the waiters.
  std::string DeadlockReport();
  // The host processes that have threads in the account.
  std::vector<int32_t> Processes();
  // One line per thread in the account: "UlmixShell 1234/1234 waiting: ...".
  std::vector<std::string> Threads();

  // For the power switch, so that it sleeps instead of polling: a count that
  // moves whenever something it looks for may have happened (time reached
  // the instant it waits for, a process of the instrument ended or was
  // collected, a deadlock was found, a power-on).
  uint32_t ObserverEvents();
  // Sleeps while ObserverEvents() == seen, until instrument time reaches atMs
  // after power-on (kNoDeadline: no such instant) or for at most hostMicros
  // of host time. May return early: callers look again.
  void AwaitObserverEvent(uint32_t seen, uint64_t atMs, uint64_t hostMicros);
  // Moves the instant time never passes (instrument ms after power-on, 0:
  // none) while the instrument runs: the power switch lets time go on past
  // the time-out once it has asked the instrument to switch off there.
  void MoveStop(uint64_t stopAtMs);
  // Moves the count and wakes every observer's wait: for host events the
  // clock cannot see (a process that has ended for the kernel).
  void NudgeObservers();

  struct Impl;

 private:
  explicit InstrumentClock(std::shared_ptr<Impl> impl);
  // WaitOn; a settler (settleRank its rank among the instant's settlers, not
  // kNotSettling) waits for a deadline at the current instant.
  void Await(const WaitSite& site, uint32_t seen, uint64_t deadline, uint64_t hostSliceMicros,
             int32_t settleRank);
  std::shared_ptr<Impl> impl_;
};

}  // namespace plat
