// Named mutexes: a robust, recursive, process-shared pthread mutex in a
// shared block of the device root, so a holder that crashes hands the mutex
// on (Abandoned) instead of blocking the other program for good.
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <new>

#include "platform/kernel/error.h"
#include "platform/kernel/robust_lock.h"
#include "platform/kernel/shared_block.h"
#include "platform/kernel/sync.h"

namespace plat {
namespace {

// The mutex and who holds it. The holder is recorded beside the pthread
// mutex so that Release() by a thread that does not own it is refused up
// front instead of being handed to pthread_mutex_unlock. Host thread ids are
// unique across processes, so one id names the holder.
struct MutexBlock {
  pthread_mutex_t m;
  std::atomic<int32_t> ownerTid;  // 0: free; written only by the holder
  uint32_t depth;                 // recursion depth, touched only by the holder
  std::atomic<uint32_t> waiters;  // threads inside Wait() that do not hold it
};
static_assert(std::atomic<int32_t>::is_always_lock_free, "shared between processes");
static_assert(std::atomic<uint32_t>::is_always_lock_free, "shared between processes");

// The host mutex is not fair: a thread that releases it and asks again at
// once (a log writer with many lines) gets it back before the woken waiter
// runs, and a waiter in another process can starve past its time-out and
// drop its message. So a release with waiters lets one of them take over
// first, waiting at most this long for it.
constexpr int kHandOffMaxMicros = 2000;

void HandOffToWaiter(MutexBlock* b) {
  timespec pause{0, 20 * 1000};
  for (int waited = 0; waited < kHandOffMaxMicros && b->waiters.load() > 0 && b->ownerTid.load() == 0;
       waited += 20) {
    ::nanosleep(&pause, nullptr);
  }
}

int32_t SelfTid() {
  static thread_local const int32_t tid = static_cast<int32_t>(::gettid());
  return tid;
}

bool InitMutexBlock(MutexBlock* b) {
  b->ownerTid.store(0);
  b->depth = 0;
  b->waiters.store(0);
  return detail::InitRobustMutex(&b->m, true);
}

}  // namespace

struct NamedMutex::Impl {
  std::shared_ptr<detail::SharedBlock> block;  // named: shared with other processes
  std::unique_ptr<MutexBlock> local;           // unnamed: private to this process
  MutexBlock* b = nullptr;

  ~Impl() {
    if (local) pthread_mutex_destroy(&local->m);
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
  }
  // As on the instrument: opening an existing mutex ignores initiallyOwned
  // and reports "already exists" through the last error.
  if (created && initiallyOwned) mutex->Wait(UINT32_MAX);
  SetLastError(created ? err::kSuccess : err::kAlreadyExists);
  return mutex;
}

WaitResult NamedMutex::Wait(uint32_t timeoutMs) {
  MutexBlock* b = impl_->b;
  const bool recursive = b->ownerTid.load() == SelfTid();
  if (!recursive) b->waiters.fetch_add(1);
  const WaitResult r = detail::LockRobust(&b->m, timeoutMs);
  if (!recursive) b->waiters.fetch_sub(1);
  if (r == WaitResult::Acquired || r == WaitResult::Abandoned) {
    // An abandoned mutex still names its dead holder: start afresh.
    if (r == WaitResult::Acquired && b->ownerTid.load() == SelfTid()) {
      ++b->depth;
    } else {
      b->ownerTid.store(SelfTid());
      b->depth = 1;
    }
  } else if (r == WaitResult::Timeout) {
    SetLastError(err::kTimeout);
  }
  return r;
}

bool NamedMutex::Release() {
  MutexBlock* b = impl_->b;
  if (b->ownerTid.load() != SelfTid() || b->depth == 0) {
    SetLastError(err::kNotOwner);
    return false;
  }
  if (--b->depth == 0) b->ownerTid.store(0);
  const bool released = b->depth == 0;
  if (pthread_mutex_unlock(&b->m) != 0) {
    SetLastError(err::kNotOwner);
    return false;
  }
  if (released && b->waiters.load() > 0) HandOffToWaiter(b);
  return true;
}

}  // namespace plat
