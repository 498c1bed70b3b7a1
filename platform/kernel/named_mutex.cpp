// Named mutexes: an owner and a first-come-first-served queue of waiters in a
// shared block of the device root, guarded by a robust lock that is only ever
// held for a few instructions. Release hands the mutex straight to the
// longest waiter, so a thread that releases and asks again at once (a log
// writer with many lines) queues behind the others instead of starving them.
//
// Nothing in the block is trusted without asking whether its thread lives:
// an owner that ended holding the mutex makes it Abandoned for the next one,
// and a queued waiter that was killed is skipped when its turn comes. No
// count exists that a crash could leave raised.
#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <new>
#include <string>

#include "platform/kernel/clock.h"
#include "platform/kernel/error.h"
#include "platform/kernel/liveness.h"
#include "platform/kernel/lock_census.h"
#include "platform/kernel/robust_lock.h"
#include "platform/kernel/shared_block.h"
#include "platform/kernel/sync.h"

namespace plat {
namespace {

constexpr uint32_t kQueueCapacity = 32;
// A waiter looks at the owner this often (host time) in case it died.
constexpr uint64_t kOwnerCheckMicros = 20000;

struct QueuedThread {
  int32_t pid;
  int32_t tid;
};

struct MutexBlock {
  union {
    pthread_mutex_t m;
    uint8_t bytes[64];
  } guard;
  std::atomic<uint32_t> word;  // incremented whenever the owner changes
  int32_t ownerPid;            // 0: free
  int32_t ownerTid;
  uint32_t depth;      // recursion depth of the owner
  uint32_t taken;      // 0: handed to ownerTid, which has not returned from Wait yet
  uint32_t abandoned;  // the last owner ended holding it: the next one is told
  uint32_t head;
  uint32_t count;
  QueuedThread queue[kQueueCapacity];
};
static_assert(sizeof(pthread_mutex_t) <= 64);
static_assert(offsetof(MutexBlock, word) == 64);
static_assert(sizeof(MutexBlock) == 96 + 8 * kQueueCapacity);

bool InitMutexBlock(MutexBlock* b) {
  b->word.store(0);
  b->ownerPid = b->ownerTid = 0;
  b->depth = b->taken = b->abandoned = 0;
  b->head = b->count = 0;
  return detail::InitRobustMutex(&b->guard.m, false);
}

class Guard {
 public:
  explicit Guard(MutexBlock* b) : b_(b) {
    ok_ = detail::LockRobust(&b->guard.m, UINT32_MAX) != WaitResult::Failed;
    // A process died inside the guard: keep what is consistent.
    if (b->head >= kQueueCapacity || b->count > kQueueCapacity) b->head = b->count = 0;
  }
  ~Guard() {
    if (ok_) pthread_mutex_unlock(&b_->guard.m);
  }
  bool ok() const { return ok_; }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

 private:
  MutexBlock* b_;
  bool ok_;
};

QueuedThread& At(MutexBlock* b, uint32_t i) {
  return b->queue[(b->head + i) % kQueueCapacity];
}

bool Queued(MutexBlock* b, int32_t pid, int32_t tid) {
  for (uint32_t i = 0; i < b->count; ++i)
    if (At(b, i).pid == pid && At(b, i).tid == tid) return true;
  return false;
}

void Enqueue(MutexBlock* b, int32_t pid, int32_t tid) {
  if (b->count == kQueueCapacity || Queued(b, pid, tid)) return;  // full: it polls instead
  b->queue[(b->head + b->count) % kQueueCapacity] = QueuedThread{pid, tid};
  ++b->count;
}

void Dequeue(MutexBlock* b, int32_t pid, int32_t tid) {
  uint32_t kept = 0;
  for (uint32_t i = 0; i < b->count; ++i) {
    const QueuedThread q = At(b, i);
    if (q.pid != pid || q.tid != tid) At(b, kept++) = q;
  }
  b->count = kept;
}

// The mutex is free: hands it to the first queued thread that still lives.
// Returns true when it was handed on.
bool HandOn(MutexBlock* b) {
  b->ownerPid = b->ownerTid = 0;
  b->depth = 0;
  while (b->count > 0) {
    const QueuedThread q = b->queue[b->head];
    b->head = (b->head + 1) % kQueueCapacity;
    --b->count;
    if (detail::ThreadAlive(q.pid, q.tid, false)) {
      b->ownerPid = q.pid;
      b->ownerTid = q.tid;
      b->taken = 0;
      return true;
    }
  }
  return false;
}

// An owner that no longer lives gives the mutex up. A hand-off it never
// took was never held, so only an owner that had it counts as abandoning.
bool DropDeadOwner(MutexBlock* b, bool thorough) {
  if (b->ownerTid == 0 || detail::ThreadAlive(b->ownerPid, b->ownerTid, thorough)) return false;
  if (b->taken) b->abandoned = 1;
  HandOn(b);
  b->word.fetch_add(1);
  return true;
}

}  // namespace

struct NamedMutex::Impl {
  std::shared_ptr<detail::SharedBlock> block;  // named: shared with other processes
  std::unique_ptr<MutexBlock> local;           // unnamed: private to this process
  MutexBlock* b = nullptr;
  uint64_t id = 0;
  std::string what;

  WaitSite Site() const { return WaitSite{&b->word, id, what.c_str()}; }

  ~Impl() {
    if (local) pthread_mutex_destroy(&local->guard.m);
  }
};

NamedMutex::NamedMutex() : impl_(std::make_unique<Impl>()) {}
NamedMutex::~NamedMutex() = default;

std::unique_ptr<NamedMutex> NamedMutex::Create(WStringView name, bool initiallyOwned) {
  std::unique_ptr<NamedMutex> mutex(new NamedMutex());
  Impl& impl = *mutex->impl_;
  bool created = true;
  if (name.empty()) {
    impl.local = std::make_unique<MutexBlock>();
    if (!InitMutexBlock(impl.local.get())) {
      impl.local.reset();
      SetLastError(err::kGenFailure);
      return nullptr;
    }
    impl.b = impl.local.get();
    impl.id = NewLocalWaitId();
    impl.what = "a mutex";
  } else {
    bool initOk = true;
    impl.block = detail::SharedBlock::Open(
        "mutex", name, sizeof(MutexBlock),
        [&initOk](void* p) { initOk = InitMutexBlock(new (p) MutexBlock); }, &created);
    if (!impl.block) return nullptr;
    if (!initOk) {
      SetLastError(err::kGenFailure);
      return nullptr;
    }
    impl.b = static_cast<MutexBlock*>(impl.block->Payload());
    impl.id = detail::SharedBlock::Identity("mutex", name);
    impl.what = "mutex \"" + WideToUtf8(name) + "\"";
  }
  // As on the instrument: opening an existing mutex ignores initiallyOwned
  // and reports "already exists" through the last error.
  if (created && initiallyOwned) mutex->Wait(UINT32_MAX);
  SetLastError(created ? err::kSuccess : err::kAlreadyExists);
  return mutex;
}

WaitResult NamedMutex::Wait(uint32_t timeoutMs) {
  MutexBlock* b = impl_->b;
  const int32_t pid = detail::SelfPid(), tid = detail::SelfTid();
  Clock& clock = CurrentClock();
  // Taken when the mutex is first found busy: a free one (the usual case, a
  // log's line) does not read the clock.
  uint64_t deadline = 0;
  bool deadlineSet = timeoutMs == 0;
  const WaitSite site = impl_->Site();
  bool woke = false;  // a wait ended without news: the owner may have died
  for (;;) {
    const uint32_t seen = b->word.load();
    {
      Guard g(b);
      if (!g.ok()) return WaitResult::Failed;
      if (b->ownerTid == tid && b->ownerPid == pid) {
        if (b->taken) {
          ++b->depth;
          return WaitResult::Acquired;
        }
        b->taken = 1;  // handed to this thread by the last owner
        b->depth = 1;
        const bool abandoned = b->abandoned != 0;
        b->abandoned = 0;
        return abandoned ? WaitResult::Abandoned : WaitResult::Acquired;
      }
      if (DropDeadOwner(b, woke)) continue;
      if (b->ownerTid == 0 && b->count == 0) {
        b->ownerPid = pid;
        b->ownerTid = tid;
        b->taken = 1;
        b->depth = 1;
        const bool abandoned = b->abandoned != 0;
        b->abandoned = 0;
        return abandoned ? WaitResult::Abandoned : WaitResult::Acquired;
      }
      if (b->ownerTid == 0 && HandOn(b)) {
        // Free with a queue (its owner died before handing on): first in line gets it.
        b->word.fetch_add(1);
        clock.Wake(site);
        continue;
      }
      if (!deadlineSet) {
        deadline = DeadlineAfterMs(clock, timeoutMs);
        deadlineSet = true;
      }
      if (deadline != kNoDeadline && clock.NowMicros() >= deadline) {
        Dequeue(b, pid, tid);
        SetLastError(err::kTimeout);
        return WaitResult::Timeout;
      }
      Enqueue(b, pid, tid);
    }
    clock.WaitOn(site, seen, deadline, kOwnerCheckMicros);
    // Nothing changed for a while: worth the thorough look at the owner.
    woke = b->word.load() == seen;
  }
}

bool NamedMutex::Release() {
  MutexBlock* b = impl_->b;
  const int32_t pid = detail::SelfPid(), tid = detail::SelfTid();
  bool handed = false;
  {
    Guard g(b);
    if (!g.ok() || b->ownerTid != tid || b->ownerPid != pid || !b->taken || b->depth == 0) {
      SetLastError(err::kNotOwner);
      return false;
    }
    if (--b->depth > 0) return true;
    b->abandoned = 0;
    handed = HandOn(b);
    b->word.fetch_add(1);
  }
  if (handed) CurrentClock().Wake(impl_->Site());
  return true;
}

}  // namespace plat

namespace plat {

std::vector<LockState> NamedMutexCensus() {
  std::vector<LockState> out;
  for (const auto& block : detail::SharedBlock::ReadAll("mutex")) {
    if (block.payload.size() != sizeof(MutexBlock)) continue;
    const std::string name = "mutex \"" + WideToUtf8(block.name) + "\"";
    LockState owner;
    owner.what = name;
    std::memcpy(&owner.pid, block.payload.data() + offsetof(MutexBlock, ownerPid), sizeof owner.pid);
    std::memcpy(&owner.tid, block.payload.data() + offsetof(MutexBlock, ownerTid), sizeof owner.tid);
    uint32_t taken = 0;
    std::memcpy(&taken, block.payload.data() + offsetof(MutexBlock, taken), sizeof taken);
    std::memcpy(&owner.queued, block.payload.data() + offsetof(MutexBlock, count), sizeof owner.queued);
    if (owner.tid != 0) {
      owner.alive = detail::ThreadAlive(owner.pid, owner.tid, true);
      // Handed to a thread that never took it: nothing was half done.
      owner.abandoned = !owner.alive && taken != 0;
    }
    out.push_back(owner);
    out.push_back(RobustMutexState("guard of " + name, block.payload.data() + offsetof(MutexBlock, guard)));
  }
  return out;
}

}  // namespace plat
