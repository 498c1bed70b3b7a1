// Internal to the kernel layer: whether a host thread still lives. Shared
// state never trusts a record left by a thread without asking this, so a
// process killed at any instant leaves nothing that blocks the others.
#pragma once

#include <cstdint>

namespace plat::detail {

// The calling thread's host ids.
int32_t SelfPid();
int32_t SelfTid();

// False once thread tid of process pid has ended. thorough also treats an
// ended process that its parent has not collected yet (a zombie) as ended;
// it reads /proc, so it is for slow paths only.
bool ThreadAlive(int32_t pid, int32_t tid, bool thorough);

// How far a process whose main thread has ended is on its way out. Its
// parent can collect it (waitpid) only once every thread has gone; until
// then it is Ending. Reads /proc: for slow paths only.
enum class ProcessEnd {
  Running,      // the main thread still runs
  Ending,       // the main thread has ended, other threads have not yet
  Collectable,  // a zombie whose parent's wait would return now
  Gone,         // collected (or never there)
};
ProcessEnd ProcessEndState(int32_t pid);

}  // namespace plat::detail
