// The instrument clock's liveness: the slots of threads and processes that
// ended without telling are freed (they would hold time still), a process's
// end is told to whoever waits for it, and at full speed a wait that can never
// end is reported as a deadlock. Kept apart from the clock's waits and wakes,
// as it reads /proc and runs on a slow path of its own.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/kernel/futex.h"
#include "platform/kernel/instrument_clock_impl.h"
#include "platform/kernel/liveness.h"

namespace plat {

// Whether a waiter looks again every kSlowPathMicros: at full speed (the
// deadlock check), and while a slot holds time, as a thread that died
// without telling would keep it from moving. Otherwise, with every thread
// waiting, nothing can happen before the earliest deadline but a wake-up:
// a process's end flips its waiters (the end of its main thread here, its
// watch for the rest), and a waker on another clock flips them through
// WakeDeviceWaiters.
bool InstrumentClock::Impl::LooksForTheDead() const {
  if (b->asFast) return true;
  for (const ClockSlot& s : b->slots) {
    const uint32_t st = s.state.load();
    if (st == kRunning || st == kExiting) return true;
  }
  return false;
}

// Frees the slots of threads that ended without saying so (a killed
// process, one that called _exit). Only running slots hold time, so only
// they are looked at, unless all are; and main threads, whose end others
// wait for. Rate-limited: it reads /proc.
void InstrumentClock::Impl::Reap(uint64_t hostNow, bool all) {
  if (!all && hostNow - b->lastReapHost < kSlowPathMicros) return;
  b->lastReapHost = hostNow;
  for (ClockSlot& s : b->slots) {
    const uint32_t st = s.state.load();
    if (st == kFree || (!all && st == kWaiting && s.pid != s.tid)) continue;
    if (st == kEnded) {
      if (detail::ProcessEndState(s.pid) == detail::ProcessEnd::Gone) Free(s);
      continue;
    }
    if (detail::ThreadAlive(s.pid, s.tid, true)) continue;
    if (s.pid == s.tid)
      ProcessEnded(s, hostNow);
    else
      Free(s);
    b->lastActivityHost = hostNow;
  }
}

// The main thread of a process has ended. Until its parent has collected
// it, the end is an event in instrument time like any other: the threads
// waiting for it are released, and time holds still until they have run
// (they count as running then). So the parent sees the end at the same
// instrument time however loaded the host is.
void InstrumentClock::Impl::ProcessEnded(ClockSlot& s, uint64_t hostNow) {
  const detail::ProcessEnd end = detail::ProcessEndState(s.pid);
  const uint32_t was = s.state.load();
  Unwait(s);
  if (end == detail::ProcessEnd::Gone) {
    Free(s);  // collected by a parent outside the account
  } else {
    // Still ending: it holds time until its last thread has gone, for
    // the wait for it cannot return before.
    s.state.store(end == detail::ProcessEnd::Collectable ? kEnded : kExiting);
  }
  const uint64_t id = ProcessWaitId(s.pid);
  for (ClockSlot& w : b->slots)
    if (w.state.load() == kWaiting && w.waitId == id) Flip(w);
  if (was != kExiting || s.state.load() != kExiting) TellObservers();
  b->lastActivityHost = hostNow;
}

// Whether the wait is for the end of a process that has ended.
bool InstrumentClock::Impl::IsForAnEnd(uint64_t waitId) {
  for (ClockSlot& s : b->slots)
    if (s.state.load() == kEnded && ProcessWaitId(s.pid) == waitId) return true;
  return false;
}

// A slot left by an ended process whose pid a new process now has (its
// parent collected it outside the account).
void InstrumentClock::Impl::ForgetEnded(int32_t pid) {
  for (ClockSlot& s : b->slots)
    if (s.state.load() == kEnded && s.pid == pid) Free(s);
}

void InstrumentClock::Impl::CheckDeadlock(uint64_t hostNow) {
  if (!b->asFast || b->deadlocked.load() != 0) return;
  if (hostNow - b->lastActivityHost < kDeadlockMicros) return;
  bool any = false;
  for (ClockSlot& s : b->slots) {
    const uint32_t st = s.state.load();
    if (st == kRunning || st == kExiting) return;
    if (st == kWaiting) {
      if (s.deadline != kNoDeadline) return;
      any = true;
    }
  }
  if (!any) return;
  Reap(hostNow, true);  // the report names living threads only
  any = false;
  for (ClockSlot& s : b->slots) any = any || s.state.load() == kWaiting;
  if (!any) return;
  std::string text = "every instrument thread waits and none has a deadline, at +" +
                     std::to_string((b->now.load() - b->powerOnMicros) / 1000) + " ms:\n";
  for (const std::string& line : ThreadLines()) text += "  " + line + "\n";
  CopyText(b->report, sizeof b->report, text.c_str());
  b->deadlocked.store(1);
  b->timeSeq.fetch_add(1);
  detail::FutexWakeAll(&b->timeSeq);
  TellObservers();
}

std::vector<std::string> InstrumentClock::Impl::ThreadLines() {
  std::vector<std::string> lines;
  for (ClockSlot& s : b->slots) {
    const uint32_t st = s.state.load();
    if (st == kFree) continue;
    char line[192];
    std::snprintf(line, sizeof line, "%s (pid %d, thread %d) %s%s", s.program, s.pid, s.tid,
                  st == kWaiting   ? "waits for "
                  : st == kExiting ? "is ending"
                  : st == kEnded   ? "has ended"
                                   : "runs",
                  st == kWaiting ? s.what : "");
    lines.emplace_back(line);
  }
  return lines;
}

}  // namespace plat
