// Named mutexes: a robust, recursive, process-shared pthread mutex in a
// shared block of the device root, so a holder that crashes hands the mutex
// on (Abandoned) instead of blocking the other program for good.
#include <pthread.h>

#include "platform/kernel/error.h"
#include "platform/kernel/robust_lock.h"
#include "platform/kernel/shared_block.h"
#include "platform/kernel/sync.h"

namespace plat {

struct NamedMutex::Impl {
  std::shared_ptr<detail::SharedBlock> block;  // named: shared with other processes
  std::unique_ptr<pthread_mutex_t> local;      // unnamed: private to this process
  pthread_mutex_t* m = nullptr;

  ~Impl() {
    if (local) pthread_mutex_destroy(local.get());
  }
};

NamedMutex::NamedMutex() : impl_(std::make_unique<Impl>()) {}
NamedMutex::~NamedMutex() = default;

std::unique_ptr<NamedMutex> NamedMutex::Create(WStringView name, bool initiallyOwned) {
  std::unique_ptr<NamedMutex> mutex(new NamedMutex());
  Impl& impl = *mutex->impl_;
  bool created = true;
  if (name.empty()) {
    impl.local = std::make_unique<pthread_mutex_t>();
    if (!detail::InitRobustMutex(impl.local.get(), true)) {
      impl.local.reset();
      SetLastError(err::kGenFailure);
      return nullptr;
    }
    impl.m = impl.local.get();
  } else {
    bool initOk = true;
    impl.block = detail::SharedBlock::Open(
        "mutex", name, sizeof(pthread_mutex_t),
        [&initOk](void* p) { initOk = detail::InitRobustMutex(static_cast<pthread_mutex_t*>(p), true); },
        &created);
    if (!impl.block) return nullptr;
    if (!initOk) {
      SetLastError(err::kGenFailure);
      return nullptr;
    }
    impl.m = static_cast<pthread_mutex_t*>(impl.block->Payload());
  }
  // As on the instrument: opening an existing mutex ignores initiallyOwned
  // and reports "already exists" through the last error.
  if (created && initiallyOwned) detail::LockRobust(impl.m, UINT32_MAX);
  SetLastError(created ? err::kSuccess : err::kAlreadyExists);
  return mutex;
}

WaitResult NamedMutex::Wait(uint32_t timeoutMs) {
  const WaitResult r = detail::LockRobust(impl_->m, timeoutMs);
  if (r == WaitResult::Timeout) SetLastError(err::kTimeout);
  return r;
}

bool NamedMutex::Release() {
  if (pthread_mutex_unlock(impl_->m) != 0) {
    SetLastError(err::kNotOwner);
    return false;
  }
  return true;
}

}  // namespace plat
