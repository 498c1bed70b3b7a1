#include "platform/kernel/liveness.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace plat::detail {

int32_t SelfPid() {
  return static_cast<int32_t>(::getpid());
}

int32_t SelfTid() {
  static thread_local const int32_t tid = static_cast<int32_t>(::gettid());
  return tid;
}

namespace {

// The state letter of /proc/PID/task/TID/stat ('Z' zombie, 'X' dead), or 0
// when the thread is gone.
char ThreadState(int32_t pid, int32_t tid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/task/%d/stat", pid, tid);
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buf[256];
  const ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return 0;
  buf[n] = '\0';
  // "tid (comm) S ...": the name may hold spaces and parentheses.
  const char* close = std::strrchr(buf, ')');
  return close != nullptr && close[1] == ' ' ? close[2] : 0;
}

}  // namespace

bool ThreadAlive(int32_t pid, int32_t tid, bool thorough) {
  if (pid <= 0) return false;
  if (tid <= 0) tid = pid;  // a thread not started yet: ask for its process
  if (::syscall(SYS_tgkill, pid, tid, 0) != 0 && errno != EPERM) return false;
  if (!thorough) return true;
  const char state = ThreadState(pid, tid);
  return state != 0 && state != 'Z' && state != 'X';
}

}  // namespace plat::detail
