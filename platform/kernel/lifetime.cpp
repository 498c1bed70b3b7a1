#include "platform/kernel/lifetime.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace plat {

uint64_t ProcessStartTime(int32_t pid) {
  if (pid <= 0) return 0;
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(in, text)) return 0;
  // The name in parentheses may hold blanks and parentheses itself.
  const size_t close = text.rfind(')');
  if (close == std::string::npos || close + 2 >= text.size()) return 0;
  const char state = text[close + 2];
  if (state == 'Z' || state == 'X') return 0;
  // Fields after the name: state is field 3, starttime field 22.
  size_t at = close + 2;
  for (int field = 3; field < 22; ++field) {
    at = text.find(' ', at);
    if (at == std::string::npos) return 0;
    ++at;
  }
  return std::strtoull(text.c_str() + at, nullptr, 10);
}

std::string ProcessIdentity(int32_t pid) {
  const uint64_t start = ProcessStartTime(pid);
  return start == 0 ? std::string() : std::to_string(pid) + " " + std::to_string(start);
}

int OpenProcessIfSame(int32_t pid, uint64_t startTime) {
#ifdef SYS_pidfd_open
  if (pid <= 0 || startTime == 0) return -1;
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return -1;
  // Looked at after the pidfd was opened: if the start time is still the
  // one asked for, the pidfd names that process and no later one.
  if (ProcessStartTime(pid) != startTime) {
    ::close(fd);
    return -1;
  }
  return fd;
#else
  (void)pid;
  (void)startTime;
  return -1;
#endif
}

namespace detail {

bool EndWithPowerSwitch() {
  const char* env = std::getenv(kPowerSwitchEnv);
  if (env == nullptr || *env == '\0') return false;
  long long pid = 0;
  unsigned long long start = 0;
  if (std::sscanf(env, "%lld %llu", &pid, &start) != 2) return false;
  // The power switch ended before this process got here: so does it.
  if (ProcessStartTime(static_cast<int32_t>(pid)) != start) ::kill(::getpid(), SIGKILL);
  const int fd = OpenProcessIfSame(static_cast<int32_t>(pid), start);
  if (fd < 0) {
    // Gone just now, or a kernel without pidfds: then nothing can be watched.
    if (ProcessStartTime(static_cast<int32_t>(pid)) != start) ::kill(::getpid(), SIGKILL);
    return false;
  }
  // The shell (the switch's own child) leads a process group of its own,
  // which what it starts inherits: a terminal's Ctrl-C then reaches the
  // power switch alone, which switches the instrument off in order, instead
  // of killing the shell and the firmware where they stand.
  if (::getppid() == static_cast<pid_t>(pid)) ::setpgid(0, 0);
  // A host thread outside the instrument's account: it never holds time.
  std::thread([fd] {
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
    ::kill(::getpid(), SIGKILL);
  }).detach();
  return true;
}

}  // namespace detail
}  // namespace plat
