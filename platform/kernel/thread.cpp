// Threads on std::thread with the instrument's suspend/resume model. Both the
// suspended start and SuspendSelf wait on one binary "resume pending" flag:
// a Resume() that arrives before the thread suspends is kept, so the wake-up
// can never be lost between a thread's decision to suspend and the suspension.
#include "platform/kernel/thread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace plat {
namespace {

std::atomic<uint32_t> g_nextId{1};
thread_local Thread* t_current = nullptr;
thread_local uint32_t t_id = 0;

}  // namespace

// What the running thread and its Thread object share; kept alive by both,
// so a Thread destroyed from its own body leaves nothing dangling.
struct ThreadState {
  Thread::Body body;
  std::thread thread;
  std::atomic<int> priority{251};
  uint32_t id = 0;

  std::mutex m;
  std::condition_variable resumed;
  std::condition_variable endedCv;
  bool resumePending = false;
  bool cancelled = false;  // destroyed before it was ever resumed
  std::atomic<bool> ended{false};
  std::atomic<uint32_t> exitCode{0};

  // Blocks until a Resume() is pending and consumes it.
  void WaitForResume() {
    std::unique_lock<std::mutex> lock(m);
    resumed.wait(lock, [this] { return resumePending || cancelled; });
    resumePending = false;
  }
};

struct Thread::Impl {
  std::shared_ptr<ThreadState> s = std::make_shared<ThreadState>();
};

Thread::Thread() : impl_(std::make_unique<Impl>()) {}

std::unique_ptr<Thread> Thread::Create(Body body, int priority, bool startSuspended) {
  std::unique_ptr<Thread> t(new Thread());
  std::shared_ptr<ThreadState> impl = t->impl_->s;
  impl->body = std::move(body);
  impl->priority = priority;
  impl->id = g_nextId.fetch_add(1);
  Thread* self = t.get();
  try {
    impl->thread = std::thread([self, impl, startSuspended] {
      t_current = self;
      t_id = impl->id;
      bool run = true;
      if (startSuspended) {
        impl->WaitForResume();
        std::lock_guard<std::mutex> lock(impl->m);
        run = !impl->cancelled;
      }
      const uint32_t code = run && impl->body ? impl->body() : 0;
      {
        std::lock_guard<std::mutex> lock(impl->m);
        impl->exitCode = code;
        impl->ended = true;
      }
      impl->endedCv.notify_all();
    });
  } catch (const std::system_error&) {
    return nullptr;
  }
  return t;
}

Thread::~Thread() {
  ThreadState* s = impl_->s.get();
  if (!s->thread.joinable()) return;
  {
    // A thread still waiting for its first Resume() never runs its body;
    // without this the join below would wait forever.
    std::lock_guard<std::mutex> lock(s->m);
    s->cancelled = true;
  }
  s->resumed.notify_all();
  if (s->thread.get_id() == std::this_thread::get_id()) {
    s->thread.detach();  // destroyed from its own body: nothing to wait for
  } else {
    s->thread.join();
  }
}

void Thread::Resume() {
  {
    std::lock_guard<std::mutex> lock(impl_->s->m);
    impl_->s->resumePending = true;
  }
  impl_->s->resumed.notify_all();
}

bool Thread::Wait(uint32_t timeoutMs) {
  std::unique_lock<std::mutex> lock(impl_->s->m);
  auto ended = [this] { return impl_->s->ended.load(); };
  if (timeoutMs == UINT32_MAX) {
    impl_->s->endedCv.wait(lock, ended);
    return true;
  }
  return impl_->s->endedCv.wait_for(lock, std::chrono::milliseconds(timeoutMs), ended);
}

bool Thread::HasEnded() const {
  return impl_->s->ended.load();
}
uint32_t Thread::ExitCode() const {
  return impl_->s->exitCode.load();
}
// Recorded only: an unprivileged host process may lower a thread's priority
// but never raise it again, so mapping would make priorities one-way.
void Thread::SetPriority(int priority) {
  impl_->s->priority = priority;
}
int Thread::Priority() const {
  return impl_->s->priority.load();
}
uint32_t Thread::Id() const {
  return impl_->s->id;
}

void Thread::SuspendSelf() {
  // A thread not created here has no Thread object anyone could resume it
  // through; suspending it would hang it for good.
  if (t_current == nullptr) return;
  t_current->impl_->s->WaitForResume();
}

Thread* Thread::Current() {
  return t_current;
}

uint32_t Thread::CurrentId() {
  if (t_id == 0) t_id = g_nextId.fetch_add(1);
  return t_id;
}

}  // namespace plat
