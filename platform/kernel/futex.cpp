/*
 * Puts threads to sleep on a 32-bit word and wakes them through the raw futex system call, and
 * reads the monotonic clock. The kernel compares the word with the expected value before sleeping,
 * so a change made before the call is not missed.
 */
#include "platform/kernel/futex.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <climits>

namespace plat::detail {

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free,
              "a futex word is a plain 32-bit word");

void FutexWait(std::atomic<uint32_t>* word, uint32_t expected, uint64_t hostMicros) {
  timespec ts{};
  timespec* timeout = nullptr;
  // A null timeout waits without limit; otherwise 1500000 becomes 1 s and 500000000 ns.
  if (hostMicros != UINT64_MAX) {
    ts.tv_sec = static_cast<time_t>(hostMicros / 1000000);
    ts.tv_nsec = static_cast<long>(hostMicros % 1000000) * 1000;
    timeout = &ts;
  }
  // FUTEX_WAIT takes a relative time-out; EINTR, EAGAIN and ETIMEDOUT all
  // just return, the caller looks at the word again.
  ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT, expected, timeout, nullptr, 0);
}

// Does not change the word: the caller must do that first, or waiters may go back to sleep.
void FutexWakeAll(std::atomic<uint32_t>* word) {
  ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

uint64_t HostMonotonicMicros() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

}  // namespace plat::detail
