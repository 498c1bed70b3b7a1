// The instrument clock's state in one process: the mapped block and the
// calling thread's slot in it, and what is done to the block under its lock.
// Internal to the kernel library; the clock's sources share it.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/kernel/futex.h"
#include "platform/kernel/instrument_clock.h"
#include "platform/kernel/instrument_clock_block.h"
#include "platform/kernel/liveness.h"
#include "platform/kernel/robust_lock.h"
#include "platform/kernel/shared_block.h"

namespace plat {

// The name of this process's program, as the slots show it.
std::string ProgramName();
// Copies a text into a fixed field, cut to fit and always terminated.
void CopyText(char* dst, size_t size, const char* src);

struct InstrumentClock::Impl : std::enable_shared_from_this<InstrumentClock::Impl> {
  std::shared_ptr<detail::SharedBlock> block;
  std::shared_ptr<void> ownBlock;  // OwnClock: the block in this process's memory
  ClockBlock* b = nullptr;
  Role role = Role::Observer;
  std::atomic<uint32_t> sleepWord{0};  // never changes: plain sleeps wait on it
  uint64_t sleepId = NewLocalWaitId();

  // --- under the lock -------------------------------------------------------

  class Locked {
   public:
    explicit Locked(ClockBlock* b) : b_(b) {
      if (detail::LockRobust(&b->lock.m, UINT32_MAX) == WaitResult::Abandoned) Recount();
    }
    ~Locked() { pthread_mutex_unlock(&b_->lock.m); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

   private:
    // A process died inside the lock: the hint may be off by its change.
    void Recount() {
      uint32_t n = 0;
      for (ClockSlot& s : b_->slots) n += s.state.load() == kWaiting ? 1 : 0;
      b_->waiting.store(n);
    }
    ClockBlock* b_;
  };

  uint64_t WallOf(uint64_t instr) const {
    if (instr <= b->anchorInstr) return b->anchorHost;
    return b->anchorHost + static_cast<uint64_t>(static_cast<double>(instr - b->anchorInstr) / b->speed);
  }
  uint64_t InstrOf(uint64_t host) const {
    if (host <= b->anchorHost) return b->anchorInstr;
    return b->anchorInstr + static_cast<uint64_t>(static_cast<double>(host - b->anchorHost) * b->speed);
  }

  void Flip(ClockSlot& s) {
    if (s.state.load() == kWaiting) {
      s.state.store(kRunning);
      b->waiting.fetch_sub(1);
    }
    s.wake.fetch_add(1);
    // Only its own thread sleeps on a slot's word: a thread that flips its
    // own slot (the last one to wait, due first) is awake already, and this
    // is most flips of a boot.
    if (s.tid != detail::SelfTid() || s.pid != detail::SelfPid()) detail::FutexWakeAll(&s.wake);
  }

  void Unwait(ClockSlot& s) {
    if (s.state.load() == kWaiting) {
      s.state.store(kRunning);
      b->waiting.fetch_sub(1);
    }
  }

  void Free(ClockSlot& s) {
    if (s.state.load() == kWaiting) b->waiting.fetch_sub(1);
    s.state.store(kFree);
    s.pid = 0;
    s.tid = 0;
  }

  void SetTime(uint64_t t) {
    if (t <= b->now.load()) return;
    b->now.store(t);
    // Counted, not announced: nobody sleeps on the count (threads wait on
    // their slots, observers on observerSeq), and a wake-up call per move
    // was half of a boot's system calls.
    b->timeSeq.fetch_add(1);
    // Most moves are nobody's business outside the instrument: only the
    // instant an observer asked for costs it a wake-up.
    if (t >= b->observerAt.load() && b->observerAt.exchange(kNoDeadline) != kNoDeadline) TellObservers();
  }

  void TellObservers() {
    b->observerSeq.fetch_add(1);
    detail::FutexWakeAll(&b->observerSeq);
  }

  // Moves time to the earliest deadline when every thread waits and the
  // pace allows; wakes the threads whose deadline has come.
  bool TryAdvance(uint64_t hostNow) {
    uint64_t earliest = kNoDeadline;
    bool any = false;
    for (ClockSlot& s : b->slots) {
      const uint32_t st = s.state.load();
      if (st == kRunning || st == kExiting) return false;
      if (st == kWaiting) {
        any = true;
        earliest = std::min(earliest, s.deadline);
      }
    }
    if (!any || earliest == kNoDeadline) return false;
    if (earliest > b->stopAt) {
      // Time runs to the stop and stands there; nobody is due.
      if (b->asFast || hostNow >= WallOf(b->stopAt)) SetTime(b->stopAt);
      return false;
    }
    if (!b->asFast && hostNow < WallOf(earliest)) return false;
    SetTime(earliest);
    const uint64_t now = b->now.load();
    // The due waits go on together; settlers only once they are the
    // instant's last, and of those the best-ranked first: the others go on
    // when it comes to wait again.
    bool ordinary = false;
    int32_t best = kNotSettling;
    for (ClockSlot& s : b->slots) {
      if (s.state.load() != kWaiting || s.deadline > now) continue;
      if (s.settleRank == kNotSettling)
        ordinary = true;
      else
        best = std::min(best, s.settleRank);
    }
    for (ClockSlot& s : b->slots)
      if (s.state.load() == kWaiting && s.deadline <= now &&
          (ordinary ? s.settleRank == kNotSettling : s.settleRank == best))
        Flip(s);
    b->lastActivityHost = hostNow;
    return true;
  }

  // Paced: an idle instrument woken from outside has let the wall clock run
  // on; its time catches up, but never past a deadline still to come.
  void CatchUp(uint64_t hostNow) {
    if (b->asFast) return;
    uint64_t earliest = kNoDeadline;
    for (ClockSlot& s : b->slots) {
      const uint32_t st = s.state.load();
      if (st == kRunning || st == kExiting) return;
      if (st == kWaiting) earliest = std::min(earliest, s.deadline);
    }
    SetTime(std::min({InstrOf(hostNow), earliest, b->stopAt}));
  }

  // Liveness: threads and processes that ended without telling, and the
  // deadlock check at full speed (instrument_clock_liveness.cpp).
  bool LooksForTheDead() const;
  void Reap(uint64_t hostNow, bool all);
  void ProcessEnded(ClockSlot& s, uint64_t hostNow);
  bool IsForAnEnd(uint64_t waitId);
  void ForgetEnded(int32_t pid);
  void CheckDeadlock(uint64_t hostNow);
  std::vector<std::string> ThreadLines();

  // Paced: the host instant at which a wait with this deadline has its own
  // business (its deadline, or time running to the stop before it); 0: none.
  uint64_t WallDue(uint64_t deadline) const {
    if (b->asFast || deadline == kNoDeadline) return 0;
    // Time stands at the stop: only a new stop moves it (MoveStop wakes).
    if (deadline > b->stopAt && b->now.load() >= b->stopAt) return 0;
    return WallOf(std::min(deadline, b->stopAt));
  }

  int Allocate(int32_t pid, int32_t tid, const std::string& program) {
    for (uint32_t i = 0; i < kSlotCount; ++i) {
      ClockSlot& s = b->slots[i];
      if (s.state.load() != kFree) continue;
      s.pid = pid;
      s.tid = tid;
      s.deadline = kNoDeadline;
      s.waitId = 0;
      s.settleRank = kNotSettling;
      CopyText(s.program, sizeof s.program, program.c_str());
      s.what[0] = '\0';
      s.state.store(kRunning);
      return static_cast<int>(i);
    }
    return -1;
  }

  // An own clock's wait for another process (a named object, a process end):
  // that process keeps time of its own, so this thread counts as running
  // while it waits in host time, for as long as its time-out lasts at the
  // pace (at full speed as at speed 1). A time-out that passed moves time to
  // it, and whoever else is due then with it.
  void WaitOutsideTheAccount(const WaitSite& site, uint32_t seen, uint64_t deadline,
                             uint64_t hostSliceMicros) {
    const uint64_t now = b->now.load();
    uint64_t timeout = kNoDeadline;  // host micros until the time-out
    if (deadline != kNoDeadline) {
      if (deadline <= now) return;
      const double pace = b->asFast ? 1.0 : b->speed;
      timeout = static_cast<uint64_t>(static_cast<double>(deadline - now) / pace);
    }
    const uint64_t hostStart = detail::HostMonotonicMicros();
    detail::FutexWait(site.word, seen, std::min(timeout, hostSliceMicros));
    if (timeout == kNoDeadline || site.word->load() != seen) return;
    if (detail::HostMonotonicMicros() - hostStart < timeout)
      return;  // early or a slice: the caller looks again
    Locked l(b);
    SetTime(deadline);
    for (ClockSlot& s : b->slots)
      if (s.state.load() == kWaiting && s.deadline <= b->now.load()) Flip(s);
  }

  // --- the calling thread's slot ---------------------------------------------

  struct Binding {
    std::shared_ptr<Impl> impl;
    int slot = -1;
    uint32_t generation = 0;
    ~Binding() {
      if (impl) impl->Unbind(*this);
    }
  };
  static Binding& ThisThread() {
    static thread_local Binding binding;
    return binding;
  }

  int SlotOfThisThread() {
    if (role != Role::Participant) return -1;
    Binding& t = ThisThread();
    if (t.impl.get() == this && t.slot >= 0 && t.generation == b->generation) return t.slot;
    Locked l(b);
    if (!b->poweredOn) return -1;
    const int32_t pid = detail::SelfPid(), tid = detail::SelfTid();
    ForgetEnded(pid);
    int slot = -1;
    // The main thread finds the slot its parent opened when it started it.
    for (uint32_t i = 0; i < kSlotCount && slot < 0; ++i)
      if (b->slots[i].state.load() != kFree && b->slots[i].pid == pid && b->slots[i].tid == tid)
        slot = static_cast<int>(i);
    if (slot < 0) slot = Allocate(pid, tid, ProgramName());
    if (slot >= 0) CopyText(b->slots[slot].program, sizeof b->slots[slot].program, ProgramName().c_str());
    t.impl = shared_from_this();
    t.slot = slot;
    t.generation = b->generation;
    return slot;
  }

  void Unbind(Binding& t) {
    if (t.slot < 0 || t.generation != b->generation) return;
    Locked l(b);
    if (t.generation != b->generation) return;
    const int32_t pid = detail::SelfPid();
    ClockSlot& mine = b->slots[t.slot];
    if (mine.pid == pid && mine.tid == detail::SelfTid()) {
      if (pid == detail::SelfTid()) {
        // The main thread ends the process: the other threads go with it,
        // the process stays in the account until its parent collects it,
        // and whoever waits for it is woken.
        for (ClockSlot& s : b->slots)
          if (&s != &mine && s.state.load() != kFree && s.pid == pid) Free(s);
        Unwait(mine);
        mine.state.store(kExiting);
        const uint64_t id = ProcessWaitId(pid);
        for (ClockSlot& s : b->slots)
          if (s.state.load() == kWaiting && s.waitId == id) Flip(s);
        TellObservers();
      } else {
        Free(mine);
      }
      b->lastActivityHost = detail::HostMonotonicMicros();
      // It may have been the last to hold time, and a thread's end wakes
      // nobody who waits for time to move.
      TryAdvance(b->lastActivityHost);
    }
    t.slot = -1;
  }
};

}  // namespace plat
