// Internal to the kernel layer: locking a robust pthread mutex with the
// instrument's time-out rules, and the attributes every shared object uses.
#pragma once

#include <pthread.h>

#include <cstdint>

#include "platform/kernel/sync.h"

namespace plat::detail {

// Initialises a process-shared, robust mutex (recursive when asked).
bool InitRobustMutex(pthread_mutex_t* m, bool recursive);
// Waits at most timeoutMs (0: try once, UINT32_MAX: forever). A holder that
// died gives Abandoned: the mutex is made consistent and the caller owns it.
WaitResult LockRobust(pthread_mutex_t* m, uint32_t timeoutMs);
// Absolute CLOCK_REALTIME time timeoutMs from now.
timespec DeadlineAfter(uint32_t timeoutMs, clockid_t clock);

}  // namespace plat::detail
