// Threads on std::thread with the instrument's suspend/resume model. Both the
// suspended start and SuspendSelf wait on one binary "resume pending" flag:
// a Resume() that arrives before the thread suspends is kept, so the wake-up
// can never be lost between a thread's decision to suspend and the suspension.
// Every wait goes through the clock, which counts a new thread as running
// from its creation to its end.
#include "platform/kernel/thread.h"

#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/kernel/clock.h"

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

  std::atomic<uint32_t> resumeWord{0};  // incremented by Resume() and cancellation
  std::atomic<uint32_t> endWord{0};     // incremented at the end
  const uint64_t resumeId = plat::NewLocalWaitId();
  const uint64_t endId = plat::NewLocalWaitId();
  std::atomic<bool> resumePending{false};
  std::atomic<bool> cancelled{false};  // destroyed before it was ever resumed
  std::atomic<bool> ended{false};
  std::atomic<uint32_t> exitCode{0};

  plat::WaitSite ResumeSite() { return plat::WaitSite{&resumeWord, resumeId, "Resume (suspended)"}; }
  plat::WaitSite EndSite() { return plat::WaitSite{&endWord, endId, "a thread's end"}; }

  // Blocks until a Resume() is pending and consumes it.
  void WaitForResume() {
    plat::Clock& clock = plat::CurrentClock();
    plat::WaitUntil(clock, ResumeSite(), plat::kNoDeadline, [this] {
      bool pending = true;
      return resumePending.compare_exchange_strong(pending, false) || cancelled.load();
    });
  }
  void Signal(std::atomic<uint32_t>& word, const plat::WaitSite& site) {
    word.fetch_add(1);
    plat::CurrentClock().Wake(site);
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
  // Running in the clock's account from now on, so that time cannot move
  // on before the new thread got to its first wait.
  const int reserved = plat::CurrentClock().ReserveThread();
  try {
    impl->thread = std::thread([self, impl, startSuspended, reserved] {
      plat::Clock& clock = plat::CurrentClock();
      clock.StartThread(reserved);
      t_current = self;
      t_id = impl->id;
      bool run = true;
      if (startSuspended) {
        impl->WaitForResume();
        run = !impl->cancelled.load();
      }
      const uint32_t code = run && impl->body ? impl->body() : 0;
      impl->exitCode = code;
      impl->ended = true;
      impl->Signal(impl->endWord, impl->EndSite());
      clock.EndThread();
    });
  } catch (const std::system_error&) {
    plat::CurrentClock().CancelThread(reserved);
    return nullptr;
  }
  return t;
}

Thread::~Thread() {
  ThreadState* s = impl_->s.get();
  if (!s->thread.joinable()) return;
  // A thread still waiting for its first Resume() never runs its body;
  // without this the join below would wait forever.
  s->cancelled = true;
  s->Signal(s->resumeWord, s->ResumeSite());
  if (s->thread.get_id() == std::this_thread::get_id()) {
    s->thread.detach();  // destroyed from its own body: nothing to wait for
  } else {
    s->thread.join();
  }
}

void Thread::Resume() {
  ThreadState& s = *impl_->s;
  s.resumePending = true;
  s.Signal(s.resumeWord, s.ResumeSite());
}

bool Thread::Wait(uint32_t timeoutMs) {
  ThreadState& s = *impl_->s;
  plat::Clock& clock = plat::CurrentClock();
  const uint64_t deadline = timeoutMs == 0 ? 0 : plat::DeadlineAfterMs(clock, timeoutMs);
  return plat::WaitUntil(clock, s.EndSite(), deadline, [&s] { return s.ended.load(); });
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
