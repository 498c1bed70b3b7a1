// Program start on the host: the instrument path names a real executable in
// the device's file system, started with posix_spawn (no page-table copy of
// a large parent) and awaited through a pidfd, falling back to polling.
#include "platform/process/process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "platform/fs/fs.h"
#include "platform/kernel/error.h"

extern char** environ;

namespace plat {
namespace {

// Windows' STILL_ACTIVE, what the instrument reports for a running process.
constexpr uint32_t kStillActive = 259;

uint32_t SpawnError(int e) {
  switch (e) {
    case ENOENT:
    case ENOTDIR:
      return err::kFileNotFound;
    case EACCES:
    case EPERM:
      return err::kAccessDenied;
    case ENOMEM:
    case EAGAIN:
      return err::kNotEnoughMemory;
    case ENOEXEC:
      return err::kInvalidParameter;
    default:
      return err::kGenFailure;
  }
}

int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

}  // namespace

struct Process::Impl {
  pid_t pid = -1;
  int pidfd = -1;
  std::mutex m;  // one reaper at a time
  bool reaped = false;
  uint32_t exitCode = kStillActive;

  // Collects the child's status if it has ended; true once reaped.
  bool TryReap() {
    if (reaped) return true;
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      exitCode = WIFEXITED(status)     ? static_cast<uint32_t>(WEXITSTATUS(status))
                 : WIFSIGNALED(status) ? 128u + static_cast<uint32_t>(WTERMSIG(status))
                                       : kStillActive;
      reaped = true;
    } else if (r < 0 && errno == ECHILD) {
      // Reaped elsewhere (a SIGCHLD handler of the host): the code is lost.
      exitCode = static_cast<uint32_t>(-1);
      reaped = true;
    }
    return reaped;
  }
};

Process::Process() : impl_(std::make_unique<Impl>()) {}

Process::~Process() {
  if (impl_->pidfd >= 0) ::close(impl_->pidfd);
}

std::unique_ptr<Process> Process::Start(WStringView programPath, WStringView commandLine) {
  std::filesystem::path host;
  if (!fs::ToHostPath(programPath, host)) return nullptr;  // last error set by the resolver
  std::error_code ec;
  if (!std::filesystem::is_regular_file(host, ec)) {
    SetLastError(err::kFileNotFound);
    return nullptr;
  }
  std::string program = host.string();
  std::string args = WideToUtf8(commandLine);
  char* argv[] = {program.data(), args.data(), nullptr};
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ);
  if (rc != 0) {
    SetLastError(SpawnError(rc));
    return nullptr;
  }
  std::unique_ptr<Process> p(new Process());
  p->impl_->pid = pid;
  p->impl_->pidfd = OpenPidFd(pid);
  SetLastError(err::kSuccess);
  return p;
}

bool Process::Wait(uint32_t timeoutMs) {
  std::lock_guard<std::mutex> lock(impl_->m);
  if (impl_->TryReap()) return true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int sliceMs = 0;
    if (timeoutMs == UINT32_MAX) {
      sliceMs = -1;
    } else {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
              .count();
      if (left <= 0) return impl_->TryReap();
      sliceMs = static_cast<int>(left);
    }
    if (impl_->pidfd >= 0) {
      pollfd pfd{impl_->pidfd, POLLIN, 0};
      ::poll(&pfd, 1, sliceMs);
    } else {
      // Without pidfds: poll the child every few milliseconds.
      std::this_thread::sleep_for(std::chrono::milliseconds(sliceMs < 0 ? 5 : std::min(sliceMs, 5)));
    }
    if (impl_->TryReap()) return true;
  }
}

bool Process::HasEnded() {
  std::lock_guard<std::mutex> lock(impl_->m);
  return impl_->TryReap();
}

uint32_t Process::ExitCode() {
  std::lock_guard<std::mutex> lock(impl_->m);
  impl_->TryReap();
  return impl_->exitCode;
}

int Process::HostPid() const {
  return impl_->pid;
}

}  // namespace plat
