/*
 * Records the calling thread's priority in its Thread object when it has one, and otherwise in a
 * variable private to that thread.
 */
#include "platform/kernel/thread_priority.h"

#include "platform/kernel/thread.h"

namespace plat {
namespace {

thread_local int t_priority = 251;

}  // namespace

void SetCurrentThreadPriority(int priority) {
  if (Thread* self = Thread::Current()) {
    self->SetPriority(priority);
    return;
  }
  t_priority = priority;
}

int CurrentThreadPriority() {
  if (const Thread* self = Thread::Current()) return self->Priority();
  return t_priority;
}

}  // namespace plat
