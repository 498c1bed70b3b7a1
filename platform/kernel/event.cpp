// Events: a flag guarded by a robust process-shared mutex and a condition
// variable, in a shared block for named events and in private memory for
// unnamed ones. Auto-reset events release one waiter per Set.
#include <pthread.h>

#include <cerrno>
#include <cstdint>

#include "platform/kernel/error.h"
#include "platform/kernel/robust_lock.h"
#include "platform/kernel/shared_block.h"
#include "platform/kernel/sync.h"

namespace plat {
namespace {

struct EventBlock {
  pthread_mutex_t m;
  pthread_cond_t cv;
  uint32_t signalled;
  uint32_t manualReset;
};

bool InitEventBlock(EventBlock* b, bool manualReset, bool initialState) {
  if (!detail::InitRobustMutex(&b->m, false)) return false;
  pthread_condattr_t attr;
  if (pthread_condattr_init(&attr) != 0) return false;
  // Time-outs count on the monotonic clock, immune to the wall clock being set.
  bool ok = pthread_condattr_setpshared(&attr, PTHREAD_PROCESS_SHARED) == 0 &&
            pthread_condattr_setclock(&attr, CLOCK_MONOTONIC) == 0 && pthread_cond_init(&b->cv, &attr) == 0;
  pthread_condattr_destroy(&attr);
  b->signalled = initialState ? 1 : 0;
  b->manualReset = manualReset ? 1 : 0;
  return ok;
}

// Holds the event's guard; a process that died inside it only ever left the
// flag half written, which is a valid state.
class Guard {
 public:
  explicit Guard(EventBlock* b) : b_(b) { ok_ = detail::LockRobust(&b->m, UINT32_MAX) != WaitResult::Failed; }
  ~Guard() {
    if (ok_) pthread_mutex_unlock(&b_->m);
  }
  bool ok() const { return ok_; }

 private:
  EventBlock* b_;
  bool ok_;
};

}  // namespace

struct Event::Impl {
  std::shared_ptr<detail::SharedBlock> block;
  std::unique_ptr<EventBlock> local;
  EventBlock* b = nullptr;

  ~Impl() {
    if (local) {
      pthread_cond_destroy(&local->cv);
      pthread_mutex_destroy(&local->m);
    }
  }
};

Event::Event() : impl_(std::make_unique<Impl>()) {}
Event::~Event() = default;

std::unique_ptr<Event> Event::Create(WStringView name, bool manualReset, bool initialState) {
  std::unique_ptr<Event> event(new Event());
  Impl& impl = *event->impl_;
  bool created = true;
  bool initOk = true;
  if (name.empty()) {
    impl.local = std::make_unique<EventBlock>();
    initOk = InitEventBlock(impl.local.get(), manualReset, initialState);
    impl.b = impl.local.get();
  } else {
    // An existing event keeps its own reset mode and state.
    impl.block = detail::SharedBlock::Open(
        "event", name, sizeof(EventBlock),
        [&](void* p) { initOk = InitEventBlock(static_cast<EventBlock*>(p), manualReset, initialState); },
        &created);
    if (!impl.block) return nullptr;
    impl.b = static_cast<EventBlock*>(impl.block->Payload());
  }
  if (!initOk) {
    impl.local.reset();
    SetLastError(err::kGenFailure);
    return nullptr;
  }
  SetLastError(created ? err::kSuccess : err::kAlreadyExists);
  return event;
}

void Event::Set() {
  EventBlock* b = impl_->b;
  Guard g(b);
  if (!g.ok()) return;
  b->signalled = 1;
  if (b->manualReset)
    pthread_cond_broadcast(&b->cv);
  else
    pthread_cond_signal(&b->cv);
}

void Event::Reset() {
  EventBlock* b = impl_->b;
  Guard g(b);
  if (g.ok()) b->signalled = 0;
}

WaitResult Event::Wait(uint32_t timeoutMs) {
  EventBlock* b = impl_->b;
  Guard g(b);
  if (!g.ok()) return WaitResult::Failed;
  const timespec deadline = detail::DeadlineAfter(timeoutMs == UINT32_MAX ? 0 : timeoutMs, CLOCK_MONOTONIC);
  while (b->signalled == 0) {
    if (timeoutMs == 0) break;
    const int rc = timeoutMs == UINT32_MAX ? pthread_cond_wait(&b->cv, &b->m)
                                           : pthread_cond_timedwait(&b->cv, &b->m, &deadline);
    if (rc == EOWNERDEAD)
      pthread_mutex_consistent(&b->m);
    else if (rc == ETIMEDOUT)
      break;
    else if (rc != 0)
      return WaitResult::Failed;
  }
  if (b->signalled == 0) {
    SetLastError(err::kTimeout);
    return WaitResult::Timeout;
  }
  if (!b->manualReset) b->signalled = 0;
  return WaitResult::Acquired;
}

}  // namespace plat
