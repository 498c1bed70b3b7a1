#include "platform/kernel/liveness.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace plat::detail {

namespace {

// Both ids are asked of the kernel once (getpid is a system call); a forked
// child, which is the forking thread alone, asks again.
std::atomic<int32_t> g_pid{0};
thread_local int32_t t_tid = 0;

void ForgetIdsInChild() {
  g_pid.store(0);
  t_tid = 0;
}

}  // namespace

int32_t SelfPid() {
  int32_t pid = g_pid.load(std::memory_order_relaxed);
  if (pid == 0) {
    static const bool registered = [] { return ::pthread_atfork(nullptr, nullptr, ForgetIdsInChild) == 0; }();
    (void)registered;
    pid = static_cast<int32_t>(::getpid());
    g_pid.store(pid, std::memory_order_relaxed);
  }
  return pid;
}

int32_t SelfTid() {
  if (t_tid == 0) t_tid = static_cast<int32_t>(::gettid());
  return t_tid;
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

ProcessEnd ProcessEndState(int32_t pid) {
  if (pid <= 0) return ProcessEnd::Gone;
  char path[48];
  std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ProcessEnd::Gone;
  char buf[512];
  const ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return ProcessEnd::Gone;
  buf[n] = '\0';
  // "pid (comm) S ppid ...": num_threads is the 20th field, 17 after the
  // state.
  const char* close = std::strrchr(buf, ')');
  if (close == nullptr || close[1] != ' ') return ProcessEnd::Gone;
  const char state = close[2];
  if (state != 'Z' && state != 'X') return ProcessEnd::Running;
  const char* p = close + 2;
  for (int field = 0; field < 17 && p != nullptr; ++field) {
    p = std::strchr(p, ' ');
    if (p != nullptr) ++p;
  }
  const long threads = p != nullptr ? std::strtol(p, nullptr, 10) : 0;
  return threads > 1 ? ProcessEnd::Ending : ProcessEnd::Collectable;
}

}  // namespace plat::detail
