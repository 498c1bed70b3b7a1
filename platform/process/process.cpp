// Program start on the host: the instrument path names a real executable in
// the device's file system, started with posix_spawn (no page-table copy of
// a large parent) and awaited through a pidfd, falling back to polling. The
// clock counts the child as running from its start until it is collected,
// and time-outs count on the clock.
#include "platform/process/process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/fs/fs.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/error.h"

extern char** environ;

namespace plat {
namespace {

// Windows' STILL_ACTIVE, what the instrument reports for a running process.
constexpr uint32_t kStillActive = 259;
// Without a pidfd (old kernels) a child that ends without the clock's
// knowledge is looked for this often.
constexpr uint64_t kChildPollMicros = 5000;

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

// The clock learns of a child killed outside its account only by looking,
// and a thread cannot sleep on its clock slot and a pidfd at once: for the
// length of one wait, this thread, outside the account, sleeps on the pidfd
// and tells the clock's waiters when the child has ended.
class EndWatch {
 public:
  EndWatch(int pidfd, Clock& clock, const WaitSite& site) : stopFd_(::eventfd(0, EFD_CLOEXEC)) {
    if (pidfd < 0 || stopFd_ < 0) return;
    try {
      thread_ = std::thread([pidfd, stop = stopFd_, &clock, site] {
        pollfd fds[2] = {{pidfd, POLLIN, 0}, {stop, POLLIN, 0}};
        while (::poll(fds, 2, -1) < 0 && errno == EINTR) {
        }
        if (fds[0].revents == 0) return;  // the wait is over
        site.word->fetch_add(1);
        clock.Wake(site);
      });
    } catch (const std::system_error&) {
    }
  }
  ~EndWatch() {
    if (thread_.joinable()) {
      const uint64_t one = 1;
      while (::write(stopFd_, &one, sizeof one) < 0 && errno == EINTR) {
      }
      thread_.join();
    }
    if (stopFd_ >= 0) ::close(stopFd_);
  }
  EndWatch(const EndWatch&) = delete;
  EndWatch& operator=(const EndWatch&) = delete;

  bool Watching() const { return thread_.joinable(); }

 private:
  int stopFd_;
  std::thread thread_;
};

// This process's environment with the changes applied, as "NAME=VALUE"
// strings: a variable a change names is replaced or left out.
std::vector<std::string> ChildEnvironment(std::span<const EnvironmentChange> changes) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    const std::string_view name = entry.substr(0, entry.find('='));
    bool changed = false;
    for (const EnvironmentChange& c : changes) changed = changed || c.name == name;
    if (!changed) env.emplace_back(entry);
  }
  for (const EnvironmentChange& c : changes) {
    if (c.value) env.push_back(c.name + "=" + *c.value);
  }
  return env;
}

}  // namespace

struct Process::Impl {
  pid_t pid = -1;
  int pidfd = -1;
  std::mutex m;  // one reaper at a time
  bool reaped = false;
  uint32_t exitCode = kStillActive;
  std::atomic<uint32_t> word{0};  // the child's end wakes waiters through the clock
  std::string what;

  ~Impl() {
    if (pidfd >= 0) ::close(pidfd);
  }

  // Collects the child's status if it has ended; true once reaped.
  bool TryReap() {
    if (reaped) return true;
    if (Collect()) {
      CurrentClock().ProcessCollected(pid);
      return true;
    }
    return false;
  }

  // Host time: at most hostMs for the pidfd to report the end; poll's result.
  int PollEnd(int hostMs) {
    if (pidfd < 0) return 0;
    pollfd pfd{pidfd, POLLIN, 0};
    return ::poll(&pfd, 1, hostMs);
  }

  bool Collect() {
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

Process::~Process() = default;

std::unique_ptr<Process> Process::Start(WStringView programPath, WStringView commandLine,
                                        std::span<const EnvironmentChange> environment) {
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
  std::vector<std::string> envStrings;
  std::vector<char*> envp;
  if (!environment.empty()) {
    envStrings = ChildEnvironment(environment);
    for (std::string& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);
  }
  pid_t pid = -1;
  const int rc =
      ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.empty() ? environ : envp.data());
  if (rc != 0) {
    SetLastError(SpawnError(rc));
    return nullptr;
  }
  CurrentClock().AdoptProcess(pid);
  std::unique_ptr<Process> p(new Process());
  p->impl_->pid = pid;
  p->impl_->pidfd = OpenPidFd(pid);
  p->impl_->what = "the end of process " + std::to_string(pid) + " (" + host.filename().string() + ")";
  SetLastError(err::kSuccess);
  return p;
}

bool Process::Wait(uint32_t timeoutMs) {
  std::lock_guard<std::mutex> lock(impl_->m);
  Impl& impl = *impl_;
  if (impl.TryReap()) return true;
  Clock& clock = CurrentClock();
  const uint64_t deadline = timeoutMs == 0 ? 0 : DeadlineAfterMs(clock, timeoutMs);
  const WaitSite site{&impl.word, ProcessWaitId(impl.pid), impl.what.c_str()};
  std::optional<EndWatch> watch;
  for (;;) {
    // Taken before looking: an end after the look moves it.
    const uint32_t seen = impl.word.load();
    if (impl.TryReap()) return true;
    const uint64_t now = clock.NowMicros();
    if (deadline != kNoDeadline && now >= deadline) return impl.TryReap();
    if (!clock.KeepsAccount() && impl.pidfd >= 0) {
      // Nobody else needs to know that this thread waits: the pidfd alone.
      const int ms = deadline == kNoDeadline ? -1 : static_cast<int>((deadline - now + 999) / 1000);
      if (impl.PollEnd(ms) == 0 && deadline != kNoDeadline) return impl.TryReap();
    } else {
      if (!watch) watch.emplace(impl.pidfd, clock, site);
      // The clock wakes this wait when the child's main thread ends, the
      // watch when the process has; without a watch, a child that ended
      // outside the clock's account is looked for every few ms.
      clock.WaitOn(site, seen, deadline, watch->Watching() ? kNoDeadline : kChildPollMicros);
    }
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
