#include "platform/kernel/robust_lock.h"

#include <cerrno>
#include <ctime>

namespace plat::detail {

bool InitRobustMutex(pthread_mutex_t* m, bool recursive) {
  pthread_mutexattr_t attr;
  if (pthread_mutexattr_init(&attr) != 0) return false;
  bool ok = pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED) == 0 &&
            pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST) == 0 &&
            pthread_mutexattr_settype(&attr, recursive ? PTHREAD_MUTEX_RECURSIVE : PTHREAD_MUTEX_NORMAL) == 0;
  ok = ok && pthread_mutex_init(m, &attr) == 0;
  pthread_mutexattr_destroy(&attr);
  return ok;
}

timespec DeadlineAfter(uint32_t timeoutMs, clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  ts.tv_sec += static_cast<time_t>(timeoutMs / 1000);
  ts.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
  if (ts.tv_nsec >= 1000000000L) {
    ts.tv_nsec -= 1000000000L;
    ++ts.tv_sec;
  }
  return ts;
}

WaitResult LockRobust(pthread_mutex_t* m, uint32_t timeoutMs) {
  int rc;
  if (timeoutMs == UINT32_MAX) {
    rc = pthread_mutex_lock(m);
  } else if (timeoutMs == 0) {
    rc = pthread_mutex_trylock(m);
  } else {
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer's timedlock wrapper does not record a lock that comes
    // back EOWNERDEAD and then reports the owner's unlock as a fault; its
    // trylock wrapper does record it. Sanitizer builds therefore poll.
    const timespec deadline = DeadlineAfter(timeoutMs, CLOCK_MONOTONIC);
    for (;;) {
      rc = pthread_mutex_trylock(m);
      if (rc != EBUSY) break;
      timespec now{};
      clock_gettime(CLOCK_MONOTONIC, &now);
      if (now.tv_sec > deadline.tv_sec || (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec))
        break;
      const timespec slice{0, 500000};
      nanosleep(&slice, nullptr);
    }
#else
    const timespec deadline = DeadlineAfter(timeoutMs, CLOCK_REALTIME);
    rc = pthread_mutex_timedlock(m, &deadline);
#endif
  }
  switch (rc) {
    case 0:
      return WaitResult::Acquired;
    case EOWNERDEAD:
      // What the holder protected may be half done; the new owner is told
      // (Abandoned) and the mutex itself is usable again.
      pthread_mutex_consistent(m);
      return WaitResult::Abandoned;
    case ETIMEDOUT:
    case EBUSY:
      return WaitResult::Timeout;
    default:
      return WaitResult::Failed;
  }
}

}  // namespace plat::detail
