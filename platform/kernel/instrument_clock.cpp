// The instrument clock's shared block: the time, the pace and the account of
// the instrument's threads, one slot per thread. Every change is made under
// the block's robust lock; a process killed at any instant leaves slots that
// the liveness check frees, never a count that stays raised.
#include "platform/kernel/instrument_clock.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/kernel/calendar.h"
#include "platform/kernel/futex.h"
#include "platform/kernel/liveness.h"
#include "platform/kernel/robust_lock.h"
#include "platform/kernel/shared_block.h"
#include "platform/kernel/trace.h"

namespace plat {
namespace {

constexpr char kKind[] = "clock";
constexpr char16_t kName[] = u"instrument";
constexpr uint32_t kSlotCount = 128;
// How often a waiting thread looks for threads that died without telling
// (their slots would hold time still), at most, while some thread runs, and
// at full speed (the deadlock check).
constexpr uint64_t kSlowPathMicros = 100000;
// At full speed: everything waiting without a deadline for this long of
// host time, with nobody waking anybody, is a deadlock.
constexpr uint64_t kDeadlockMicros = 150000;
// Observers look at instrument time this often while they wait for it.
constexpr uint64_t kObserverSliceMicros = 1000;

enum SlotState : uint32_t {
  kFree = 0,
  kRunning = 1,
  kWaiting = 2,
  kExiting = 3,  // a process on its way out: counts as running until collected
  // A process that has ended and that its parent can collect now: it holds
  // no time, and a wait for its end, begun later, is over at once.
  kEnded = 4,
};

struct ClockSlot {
  std::atomic<uint32_t> state;
  std::atomic<uint32_t> wake;  // the thread sleeps on this word
  int32_t pid;
  int32_t tid;  // 0: a thread being created
  uint64_t deadline;
  uint64_t waitId;
  char program[16];
  char what[80];
};
static_assert(sizeof(ClockSlot) == 128);

// In host byte order: the block never leaves the host whose processes map it.
struct ClockBlock {
  union {
    pthread_mutex_t m;
    uint8_t bytes[64];
  } lock;
  // Written at power-on only, read by everybody without the lock.
  std::atomic<uint32_t> generation;  // power-ons; a thread's slot belongs to one
  std::atomic<uint32_t> asFast;
  double speed;
  std::atomic<uint64_t> now;  // instrument microseconds
  std::atomic<uint64_t> powerOnMicros;
  int64_t localAtPowerOn;  // calendar ms since 1970
  uint64_t anchorHost;     // host microseconds at which...
  uint64_t anchorInstr;    // ...instrument time was this (paced mode)
  uint64_t lastActivityHost;
  uint64_t lastReapHost;
  std::atomic<uint32_t> timeSeq;  // incremented whenever time moves
  std::atomic<uint32_t> waiting;  // slots waiting: lets Wake skip the lock
  std::atomic<uint32_t> deadlocked;
  uint32_t poweredOn;
  char report[4096];
  ClockSlot slots[kSlotCount];
  uint64_t stopAt;  // instrument microseconds time never passes
  // Observers (the power switch) sleep on observerSeq until something they
  // look for may have happened: time reached observerAt (the earliest instant
  // one of them asked for; disarmed once it passed), a process ended, a
  // deadlock was found.
  std::atomic<uint32_t> observerSeq;
  std::atomic<uint64_t> observerAt;
};
static_assert(sizeof(pthread_mutex_t) <= 64);
static_assert(offsetof(ClockBlock, generation) == 64);
static_assert(offsetof(ClockBlock, report) == 152);
static_assert(std::atomic<uint64_t>::is_always_lock_free);

std::string ProgramName() {
  static const std::string name = [] {
    char buf[32] = {};
    const int fd = ::open("/proc/self/comm", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      const ssize_t n = ::read(fd, buf, sizeof buf - 1);
      ::close(fd);
      if (n > 0) buf[n] = '\0';
    }
    std::string s(buf);
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s.empty() ? std::string("?") : s;
  }();
  return name;
}

void CopyText(char* dst, size_t size, const char* src) {
  std::snprintf(dst, size, "%s", src != nullptr ? src : "");
}

}  // namespace

uint64_t ProcessWaitId(int32_t pid) {
  return (uint64_t{1} << 62) | static_cast<uint32_t>(pid);
}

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
    for (ClockSlot& s : b->slots)
      if (s.state.load() == kWaiting && s.deadline <= now) Flip(s);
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

  // Whether a waiter of site looks again every kSlowPathMicros: at full
  // speed (the deadlock check); on a named object, which a program on a
  // clock of its own may signal without flipping slots here; and while a
  // slot holds time, as a thread that died without telling would keep it
  // from moving. Otherwise, with every thread waiting, nothing can happen
  // before the earliest deadline but a wake-up (a process's end flips its
  // waiters: the end of its main thread here, its watch for the rest).
  bool LooksForTheDead(const WaitSite& site) const {
    const bool processEnd = site.id == ProcessWaitId(static_cast<int32_t>(site.id & 0xffffffffu));
    if (b->asFast || ((site.id >> 63) == 0 && !processEnd)) return true;
    for (const ClockSlot& s : b->slots) {
      const uint32_t st = s.state.load();
      if (st == kRunning || st == kExiting) return true;
    }
    return false;
  }

  // Paced: the host instant at which a wait with this deadline has its own
  // business (its deadline, or time running to the stop before it); 0: none.
  uint64_t WallDue(uint64_t deadline) const {
    if (b->asFast || deadline == kNoDeadline) return 0;
    // Time stands at the stop: only a new stop moves it (MoveStop wakes).
    if (deadline > b->stopAt && b->now.load() >= b->stopAt) return 0;
    return WallOf(std::min(deadline, b->stopAt));
  }

  // Frees the slots of threads that ended without saying so (a killed
  // process, one that called _exit). Only running slots hold time, so only
  // they are looked at, unless all are; and main threads, whose end others
  // wait for. Rate-limited: it reads /proc.
  void Reap(uint64_t hostNow, bool all) {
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
  void ProcessEnded(ClockSlot& s, uint64_t hostNow) {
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
  bool IsForAnEnd(uint64_t waitId) {
    for (ClockSlot& s : b->slots)
      if (s.state.load() == kEnded && ProcessWaitId(s.pid) == waitId) return true;
    return false;
  }

  // A slot left by an ended process whose pid a new process now has (its
  // parent collected it outside the account).
  void ForgetEnded(int32_t pid) {
    for (ClockSlot& s : b->slots)
      if (s.state.load() == kEnded && s.pid == pid) Free(s);
  }

  void CheckDeadlock(uint64_t hostNow) {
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

  std::vector<std::string> ThreadLines() {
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

  int Allocate(int32_t pid, int32_t tid, const std::string& program) {
    for (uint32_t i = 0; i < kSlotCount; ++i) {
      ClockSlot& s = b->slots[i];
      if (s.state.load() != kFree) continue;
      s.pid = pid;
      s.tid = tid;
      s.deadline = kNoDeadline;
      s.waitId = 0;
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
    }
    t.slot = -1;
  }
};

InstrumentClock::InstrumentClock(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
InstrumentClock::~InstrumentClock() = default;

namespace {

bool InitBlock(void* p) {
  auto* b = new (p) ClockBlock;
  return detail::InitRobustMutex(&b->lock.m, false);
}

std::shared_ptr<detail::SharedBlock> OpenBlock(bool* ok) {
  *ok = true;
  bool created = false;
  return detail::SharedBlock::Open(
      kKind, kName, sizeof(ClockBlock), [ok](void* p) { *ok = InitBlock(p); }, &created);
}

// Power-on of a block: time goes on from where it stands, every slot freed.
void StartBlock(ClockBlock* b, const InstrumentClockSettings& settings) {
  InstrumentClock::Impl::Locked l(b);
  const uint64_t hostNow = detail::HostMonotonicMicros();
  b->generation.fetch_add(1);
  b->asFast = settings.asFastAsPossible ? 1 : 0;
  b->speed = settings.speed > 0 ? settings.speed : 1.0;
  b->powerOnMicros = b->now.load();
  b->stopAt = settings.stopAtMs != 0 ? b->powerOnMicros + settings.stopAtMs * 1000 : kNoDeadline;
  b->localAtPowerOn =
      settings.localTimeAtPowerOn != 0 ? settings.localTimeAtPowerOn : detail::HostLocalEpochMs();
  b->anchorHost = hostNow;
  b->anchorInstr = b->now.load();
  b->lastActivityHost = hostNow;
  b->lastReapHost = hostNow;
  for (ClockSlot& s : b->slots) {
    s.state.store(kFree);
    s.pid = s.tid = 0;
    // Wakes anybody still asleep on a slot of the last cycle.
    s.wake.fetch_add(1);
    detail::FutexWakeAll(&s.wake);
  }
  b->waiting.store(0);
  b->deadlocked.store(0);
  b->report[0] = '\0';
  b->poweredOn = 1;
  b->observerAt.store(kNoDeadline);
  b->timeSeq.fetch_add(1);
  detail::FutexWakeAll(&b->timeSeq);
  b->observerSeq.fetch_add(1);
  detail::FutexWakeAll(&b->observerSeq);
}

}  // namespace

bool InstrumentClock::PowerOn(const InstrumentClockSettings& settings, std::string* error) {
  bool ok = true;
  std::shared_ptr<detail::SharedBlock> block = OpenBlock(&ok);
  if (!block || !ok) {
    if (error) *error = "the instrument clock cannot be set up in the device's hw folder";
    return false;
  }
  StartBlock(static_cast<ClockBlock*>(block->Payload()), settings);
  return true;
}

std::unique_ptr<InstrumentClock> InstrumentClock::OwnClock(const InstrumentClockSettings& settings,
                                                           uint64_t startMicros) {
  void* memory = ::operator new(sizeof(ClockBlock));
  std::shared_ptr<void> own(memory, [](void* p) {
    static_cast<ClockBlock*>(p)->~ClockBlock();
    ::operator delete(p);
  });
  std::memset(memory, 0, sizeof(ClockBlock));
  if (!InitBlock(memory)) return nullptr;
  auto* b = static_cast<ClockBlock*>(memory);
  b->now.store(startMicros);
  StartBlock(b, settings);
  auto impl = std::make_shared<Impl>();
  impl->ownBlock = std::move(own);
  impl->b = b;
  impl->role = Role::Participant;
  return std::unique_ptr<InstrumentClock>(new InstrumentClock(impl));
}

std::unique_ptr<InstrumentClock> InstrumentClock::Open(Role role) {
  if (!detail::SharedBlock::Exists(kKind, kName)) return nullptr;
  bool ok = true;
  std::shared_ptr<detail::SharedBlock> block = OpenBlock(&ok);
  if (!block || !ok) return nullptr;
  auto impl = std::make_shared<Impl>();
  impl->block = block;
  impl->b = static_cast<ClockBlock*>(block->Payload());
  impl->role = role;
  return std::unique_ptr<InstrumentClock>(new InstrumentClock(impl));
}

uint64_t InstrumentClock::NowMicros() {
  return impl_->b->now.load();
}
uint64_t InstrumentClock::PowerOnMicros() {
  Impl::Locked l(impl_->b);
  return impl_->b->powerOnMicros;
}
uint64_t InstrumentClock::MonotonicMs() {
  const uint64_t now = NowMicros(), on = impl_->b->powerOnMicros;
  return now > on ? (now - on) / 1000 : 0;
}
uint32_t InstrumentClock::TickCount() {
  return static_cast<uint32_t>(MonotonicMs());
}
uint64_t InstrumentClock::MicrosAtMs(uint64_t ms) {
  return impl_->b->powerOnMicros + ms * 1000;
}
uint64_t InstrumentClock::Counter() {
  return NowMicros() - impl_->b->powerOnMicros;
}
uint64_t InstrumentClock::CounterFrequency() {
  return 1000000;
}
SystemTime InstrumentClock::LocalTime() {
  return detail::FromEpochMs(impl_->b->localAtPowerOn + static_cast<int64_t>(MonotonicMs()));
}
double InstrumentClock::Speed() {
  return impl_->b->speed;
}
bool InstrumentClock::AsFastAsPossible() {
  return impl_->b->asFast != 0;
}

void InstrumentClock::Sleep(uint32_t ms) {
  SleepUntilMicros(NowMicros() + uint64_t{ms} * 1000);
}
void InstrumentClock::SleepUntil(uint64_t deadlineMs) {
  SleepUntilMicros(MicrosAtMs(deadlineMs));
}
void InstrumentClock::SleepUntilMicros(uint64_t deadline) {
  const WaitSite site{&impl_->sleepWord, impl_->sleepId, "its time (sleep)"};
  while (NowMicros() < deadline) WaitOn(site, 0, deadline, kNoDeadline);
}

void InstrumentClock::WaitOn(const WaitSite& site, uint32_t seen, uint64_t deadline,
                             uint64_t hostSliceMicros) {
  Impl& impl = *impl_;
  ClockBlock* b = impl.b;
  const uint64_t hostStart = detail::HostMonotonicMicros();
  const int index = impl.SlotOfThisThread();
  if (index < 0) {
    // An observer, or a thread the account has no room for: looks again
    // soon, which is all it can do without a slot.
    if (deadline != kNoDeadline && deadline <= NowMicros()) return;
    detail::FutexWait(site.word, seen, std::min(hostSliceMicros, kObserverSliceMicros));
    return;
  }
  // The trace's slice of this wait (a loop that waits again continues it).
  struct Traced {
    InstrumentClock* clock;
    Traced(InstrumentClock* c, const char* what) : clock(c) {
      if (clock) TraceWaitBegin(what, clock->NowMicros());
    }
    ~Traced() {
      if (clock) TraceWaitEnd(clock->NowMicros());
    }
    Traced(const Traced&) = delete;
    Traced& operator=(const Traced&) = delete;
  } traced(Tracing() ? this : nullptr, site.what);
  if (impl.ownBlock && (site.id >> 63) == 0) {
    impl.WaitOutsideTheAccount(site, seen, deadline, hostSliceMicros);
    return;
  }
  ClockSlot& s = b->slots[index];
  uint32_t w = 0;
  bool looks = true;     // looks for dead threads every kSlowPathMicros
  uint64_t wallDue = 0;  // host instant of this wait's own business
  {
    Impl::Locked l(b);
    if (site.word->load() != seen) return;
    if (deadline != kNoDeadline && deadline <= b->now.load()) return;
    if (impl.IsForAnEnd(site.id)) return;  // released already, not to sleep again
    s.deadline = deadline;
    s.waitId = site.id;
    CopyText(s.what, sizeof s.what, site.what);
    s.state.store(kWaiting);
    b->waiting.fetch_add(1);
    w = s.wake.load();
    impl.TryAdvance(hostStart);
    looks = impl.LooksForTheDead(site);
    wallDue = impl.WallDue(deadline);
  }
  for (;;) {
    if (s.state.load() != kWaiting) return;
    const uint64_t hostNow = detail::HostMonotonicMicros();
    uint64_t host = looks ? kSlowPathMicros : kNoDeadline;
    if (wallDue > hostNow)
      host = std::min(host, wallDue - hostNow);
    else if (wallDue != 0 && !looks)
      host = 0;  // due, and nobody holds time: it moves now
    if (hostSliceMicros != kNoDeadline) {
      const uint64_t end = hostStart + hostSliceMicros;
      if (hostNow >= end) {
        Impl::Locked l(b);
        impl.Unwait(s);
        return;
      }
      host = std::min(host, end - hostNow);
    }
    detail::FutexWait(&s.wake, w, host);
    w = s.wake.load();
    if (s.state.load() != kWaiting) return;
    Impl::Locked l(b);
    if (s.state.load() != kWaiting) return;
    if (site.word->load() != seen) {
      // Signalled by a process outside the account.
      impl.Unwait(s);
      return;
    }
    const uint64_t later = detail::HostMonotonicMicros();
    // Due, time should move: a thread that died without telling may hold
    // it, or be the earliest waiter, which nobody else would wake for.
    const bool due = wallDue != 0 && later >= wallDue;
    bool moved = impl.TryAdvance(later);
    if (!moved || (due && s.state.load() == kWaiting)) {
      impl.Reap(later, due);
      moved = impl.TryAdvance(later) || moved;
    }
    if (!moved) impl.CheckDeadlock(later);
    looks = impl.LooksForTheDead(site);
    wallDue = impl.WallDue(deadline);
  }
}

void InstrumentClock::Wake(const WaitSite& site) {
  Impl& impl = *impl_;
  ClockBlock* b = impl.b;
  detail::FutexWakeAll(site.word);  // waiters outside the account
  if (b->waiting.load() == 0) return;
  Impl::Locked l(b);
  const uint64_t hostNow = detail::HostMonotonicMicros();
  if (impl.role == Role::Observer) impl.CatchUp(hostNow);
  bool woke = false;
  for (ClockSlot& s : b->slots) {
    if (s.state.load() == kWaiting && s.waitId == site.id) {
      impl.Flip(s);
      woke = true;
    }
  }
  if (woke) b->lastActivityHost = hostNow;
}

int InstrumentClock::ReserveThread() {
  if (impl_->role != Role::Participant) return -1;
  Impl::Locked l(impl_->b);
  if (!impl_->b->poweredOn) return -1;
  const int slot = impl_->Allocate(detail::SelfPid(), 0, ProgramName());
  impl_->b->lastActivityHost = detail::HostMonotonicMicros();
  return slot < 0 ? -1 : slot + static_cast<int>(kSlotCount) * static_cast<int>(impl_->b->generation % 1024);
}

void InstrumentClock::StartThread(int reserved) {
  if (reserved < 0 || impl_->role != Role::Participant) return;
  const int slot = reserved % static_cast<int>(kSlotCount);
  const uint32_t generation = static_cast<uint32_t>(reserved / static_cast<int>(kSlotCount));
  Impl::Locked l(impl_->b);
  ClockBlock* b = impl_->b;
  if (generation != b->generation % 1024) return;  // reserved before a power-on: gone
  ClockSlot& s = b->slots[slot];
  if (s.state.load() == kFree || s.pid != detail::SelfPid() || s.tid != 0) return;
  s.tid = detail::SelfTid();
  Impl::Binding& t = Impl::ThisThread();
  t.impl = impl_->shared_from_this();
  t.slot = slot;
  t.generation = b->generation;
}

void InstrumentClock::CancelThread(int reserved) {
  if (reserved < 0) return;
  Impl::Locked l(impl_->b);
  ClockSlot& s = impl_->b->slots[reserved % static_cast<int>(kSlotCount)];
  if (s.state.load() != kFree && s.pid == detail::SelfPid() && s.tid == 0) impl_->Free(s);
}

void InstrumentClock::EndThread() {
  Impl::Binding& t = Impl::ThisThread();
  if (t.impl.get() == impl_.get()) impl_->Unbind(t);
}

void InstrumentClock::AdoptProcess(int32_t pid) {
  Impl::Locked l(impl_->b);
  ClockBlock* b = impl_->b;
  if (!b->poweredOn) return;
  impl_->ForgetEnded(pid);
  for (ClockSlot& s : b->slots)
    if (s.state.load() != kFree && s.pid == pid && s.tid == pid) return;  // it was quicker
  impl_->Allocate(pid, pid, "(starting)");
  b->lastActivityHost = detail::HostMonotonicMicros();
}

void InstrumentClock::ProcessCollected(int32_t pid) {
  Impl::Locked l(impl_->b);
  for (ClockSlot& s : impl_->b->slots)
    if (s.state.load() != kFree && s.pid == pid) impl_->Free(s);
  impl_->b->lastActivityHost = detail::HostMonotonicMicros();
  impl_->TellObservers();
}

uint32_t InstrumentClock::ObserverEvents() {
  return impl_->b->observerSeq.load();
}

void InstrumentClock::MoveStop(uint64_t stopAtMs) {
  Impl::Locked l(impl_->b);
  ClockBlock* b = impl_->b;
  b->stopAt = stopAtMs != 0 ? b->powerOnMicros + stopAtMs * 1000 : kNoDeadline;
  // Every thread may be waiting for a deadline beyond the old stop.
  impl_->TryAdvance(detail::HostMonotonicMicros());
  // Paced, a waiter sleeps until its deadline or the stop, whichever comes
  // first: the ones still waiting look again at the new stop.
  for (ClockSlot& s : b->slots) {
    if (s.state.load() != kWaiting) continue;
    s.wake.fetch_add(1);
    detail::FutexWakeAll(&s.wake);
  }
}

void InstrumentClock::NudgeObservers() {
  impl_->TellObservers();
}

void InstrumentClock::AwaitObserverEvent(uint32_t seen, uint64_t atMs, uint64_t hostMicros) {
  ClockBlock* b = impl_->b;
  const uint64_t at = atMs == kNoDeadline ? kNoDeadline : MicrosAtMs(atMs);
  if (at != kNoDeadline) {
    // Armed before time is looked at: a move to the instant after the look
    // then finds it armed and wakes this wait.
    uint64_t armed = b->observerAt.load();
    while (at < armed && !b->observerAt.compare_exchange_weak(armed, at)) {
    }
    if (NowMicros() >= at) return;
  }
  detail::FutexWait(&b->observerSeq, seen, hostMicros);
}

std::string InstrumentClock::DeadlockReport() {
  Impl::Locked l(impl_->b);
  return impl_->b->deadlocked.load() ? std::string(impl_->b->report) : std::string();
}

std::vector<int32_t> InstrumentClock::Processes() {
  Impl::Locked l(impl_->b);
  std::vector<int32_t> pids;
  for (ClockSlot& s : impl_->b->slots)
    if (s.state.load() != kFree && std::find(pids.begin(), pids.end(), s.pid) == pids.end())
      pids.push_back(s.pid);
  return pids;
}

std::vector<std::string> InstrumentClock::Threads() {
  Impl::Locked l(impl_->b);
  return impl_->ThreadLines();
}

}  // namespace plat
