// Who holds the locks the processes of a device root share, seen from
// outside: the named mutexes (owner and the guard of their block) and the
// robust process-shared mutexes the kernel layer and the virtual hardware
// keep in shared files. Nothing is mapped, locked or created: each lock is
// read from a copy of its bytes, so a tool can look while the instrument
// runs or after it ended, without changing what the next process finds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

struct LockState {
  std::string what;    // mutex "Global_Trace", guard of mutex "Global_Trace", ...
  int32_t pid = 0;     // the holder's process, 0 when free or not known
  int32_t tid = 0;     // the holder's thread, 0 when free
  bool alive = false;  // the holder still lives
  // The last holder ended holding it: the next taker is told (Abandoned, or
  // EOWNERDEAD for a robust mutex) and owns it; nobody waits for ever.
  bool abandoned = false;
  // Named mutexes: the threads queued for it (a waiter that was killed stays
  // queued until its turn comes and it is skipped).
  uint32_t queued = 0;
};

// Every named mutex of the device root (DeviceRoot()): its owner, and the
// robust guard of its block as a second entry.
std::vector<LockState> NamedMutexCensus();

// A robust pthread mutex from a copy of its bytes (sizeof(pthread_mutex_t)).
LockState RobustMutexState(std::string what, const void* bytes);

// The robust lock of every instrument clock block of the device root.
std::vector<LockState> ClockLockCensus();

}  // namespace plat
