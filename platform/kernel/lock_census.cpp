#include "platform/kernel/lock_census.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sys/stat.h>

#include <cstring>

#include "platform/kernel/shared_block.h"

namespace plat {

LockState RobustMutexState(std::string what, const void* bytes) {
  LockState s;
  s.what = std::move(what);
  // glibc keeps a robust mutex's state in its first word, as the kernel's
  // robust-futex protocol defines it: the holder's thread id, and
  // FUTEX_OWNER_DIED once the kernel released it for a holder that died.
  static_assert(offsetof(__pthread_mutex_s, __lock) == 0);
  uint32_t word = 0;
  std::memcpy(&word, bytes, sizeof word);
  s.tid = static_cast<int32_t>(word & FUTEX_TID_MASK);
  s.abandoned = (word & FUTEX_OWNER_DIED) != 0;
  if (s.tid != 0) {
    struct stat st {};
    // /proc/TID names a thread of any process; a zombie thread still holds nothing.
    s.alive = ::stat(("/proc/" + std::to_string(s.tid)).c_str(), &st) == 0;
  }
  return s;
}

std::vector<LockState> ClockLockCensus() {
  std::vector<LockState> out;
  for (const auto& block : detail::SharedBlock::ReadAll("clock"))
    if (block.payload.size() >= sizeof(pthread_mutex_t))
      out.push_back(RobustMutexState("instrument clock lock", block.payload.data()));
  return out;
}

}  // namespace plat
