// The instrument clock's shared block: the time, the pace and the account of
// the instrument's threads, one slot per thread. Every change is made under
// the block's robust lock; a process killed at any instant leaves slots that
// the liveness check frees, never a count that stays raised.
//
// This file opens and powers on the block and holds the clock's calls: its
// time, waits and wakes, and the threads' account. The block's layout is in
// instrument_clock_block.h, this process's side of it in
// instrument_clock_impl.h, and the liveness and deadlock checks in
// instrument_clock_liveness.cpp.
#include "platform/kernel/instrument_clock.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/kernel/calendar.h"
#include "platform/kernel/device_root.h"
#include "platform/kernel/futex.h"
#include "platform/kernel/instrument_clock_impl.h"
#include "platform/kernel/liveness.h"
#include "platform/kernel/robust_lock.h"
#include "platform/kernel/shared_block.h"
#include "platform/kernel/thread.h"
#include "platform/kernel/thread_priority.h"
#include "platform/kernel/trace.h"

namespace plat {
namespace {

constexpr char kKind[] = "clock";
constexpr char16_t kName[] = u"instrument";
// Observers look at instrument time this often while they wait for it.
constexpr uint64_t kObserverSliceMicros = 1000;

}  // namespace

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

uint64_t ProcessWaitId(int32_t pid) {
  return (uint64_t{1} << 62) | static_cast<uint32_t>(pid);
}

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

void InstrumentClock::Settle() {
  const WaitSite site{&impl_->sleepWord, impl_->sleepId, "the others due at its instant"};
  // Ranked by priority, then by the thread's creation in its process, so
  // that threads of one priority go on in one order too.
  const int32_t priority = std::clamp(CurrentThreadPriority(), 0, 2047);
  const auto created = static_cast<int32_t>(Thread::CurrentId() & 0xFFFFF);
  Await(site, 0, NowMicros(), kNoDeadline, (priority << 20) | created);
}

void InstrumentClock::WaitOn(const WaitSite& site, uint32_t seen, uint64_t deadline,
                             uint64_t hostSliceMicros) {
  Await(site, seen, deadline, hostSliceMicros, kNotSettling);
}

void InstrumentClock::Await(const WaitSite& site, uint32_t seen, uint64_t deadline, uint64_t hostSliceMicros,
                            int32_t settleRank) {
  const bool atNow = settleRank != kNotSettling;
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
    if (deadline != kNoDeadline && (deadline < b->now.load() || (deadline == b->now.load() && !atNow)))
      return;
    if (impl.IsForAnEnd(site.id)) return;  // released already, not to sleep again
    s.deadline = deadline;
    s.waitId = site.id;
    s.settleRank = settleRank;
    CopyText(s.what, sizeof s.what, site.what);
    s.state.store(kWaiting);
    b->waiting.fetch_add(1);
    // Counted as waiting before the word is read again: a waker that bumps
    // the word and then finds nobody waiting (Wake skips the lock then) has
    // bumped it before this read.
    if (site.word->load() != seen) {
      impl.Unwait(s);
      return;
    }
    w = s.wake.load();
    impl.TryAdvance(hostStart);
    looks = impl.LooksForTheDead();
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
    looks = impl.LooksForTheDead();
    wallDue = impl.WallDue(deadline);
  }
}

void InstrumentClock::Wake(const WaitSite& site) {
  Impl& impl = *impl_;
  ClockBlock* b = impl.b;
  detail::FutexWakeAll(site.word);  // waiters outside the account
  // A tool's own clock: the instrument of the device root may wait on the
  // same shared object.
  if (impl.ownBlock) WakeDeviceWaiters(site);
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

void InstrumentClock::WakeDeviceWaiters(const WaitSite& site) {
  if ((site.id >> 63) != 0) return;  // private to this process
  // The device's clock, kept while the device root stays the same; looked
  // for again while there is none (an instrument may be switched on later).
  // Never destroyed: threads may still wake while static objects go.
  static std::mutex m;
  static InstrumentClock* device = nullptr;
  static uint64_t generation = 0;
  std::lock_guard<std::mutex> lock(m);
  if (device == nullptr || generation != DeviceRootGeneration()) {
    delete device;
    device = Open(Role::Observer).release();
    generation = DeviceRootGeneration();
  }
  if (device != nullptr) device->Wake(site);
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
  if (s.state.load() != kFree && s.pid == detail::SelfPid() && s.tid == 0) {
    impl_->Free(s);
    impl_->TryAdvance(detail::HostMonotonicMicros());
  }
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
  // A process collected while it was ending held time until now.
  impl_->TryAdvance(impl_->b->lastActivityHost);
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
