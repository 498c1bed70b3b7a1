/*
 * Forks a program under ptrace and steps it from system call to system call, counting the entries
 * that change files and killing the program at the chosen one. Each stop is sorted in turn: end of
 * the program, signal, call exit, call entry. Only entries reach the classification by call number
 * and, for calls on a descriptor, the lookup of its file in /proc. An empty result means that
 * tracing could not be set up or broke off.
 */
#include "tests/powercut/harness/kill_tracer.h"

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <system_error>

namespace powercut {

#if defined(__x86_64__)
namespace {

enum class Changes { None, FileOfFd, Always };

// Calls in the first group name their file by a descriptor in the first argument, which can be
// looked up. Those in the second work on paths and count without a folder check.
Changes Classify(long nr) {
  switch (nr) {
    case SYS_write:
    case SYS_pwrite64:
    case SYS_writev:
    case SYS_pwritev:
    case SYS_pwritev2:
    case SYS_fsync:
    case SYS_fdatasync:
    case SYS_ftruncate:
    case SYS_fallocate:
      return Changes::FileOfFd;
    case SYS_unlink:
    case SYS_unlinkat:
    case SYS_rename:
    case SYS_renameat:
    case SYS_renameat2:
    case SYS_truncate:
      return Changes::Always;
    default:
      return Changes::None;
  }
}

bool FdIsUnder(pid_t pid, long fd, const std::string& under) {
  std::error_code ec;
  const auto target =
      std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), ec);
  return !ec && target.string().rfind(under, 0) == 0;
}

}  // namespace

std::optional<TracedRun> RunKilledAtFileChange(const std::string& program,
                                               const std::vector<std::string>& args,
                                               const std::filesystem::path& under, uint64_t killAt) {
  std::error_code ec;
  // The /proc links hold resolved paths, so the folder is resolved too. The closing slash keeps
  // /tmp/run1 from matching /tmp/run10/x.
  const std::string prefix = std::filesystem::canonical(under, ec).string() + "/";
  if (ec) return std::nullopt;
  std::vector<std::string> argvText{program};
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);
  // LeakSanitizer cannot run in a traced process: the traced program does
  // without it (the same program runs untraced in the other tests).
  std::vector<std::string> envText;
  std::string asan = "ASAN_OPTIONS=detect_leaks=0";
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    // Appended last, so that it overrides an earlier detect_leaks in the same variable.
    if (v.rfind("ASAN_OPTIONS=", 0) == 0)
      asan = v + ":detect_leaks=0";
    else
      envText.push_back(v);
  }
  envText.push_back(asan);
  std::vector<char*> envp;
  for (std::string& v : envText) envp.push_back(v.data());
  envp.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(126);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return std::nullopt;
  // A successful execve stops the child with SIGTRAP; an exit here is the 126 or 127 above.
  if (WIFEXITED(status)) return std::nullopt;  // not traceable here
  ::ptrace(PTRACE_SETOPTIONS, pid, nullptr,
           reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL));

  TracedRun run;
  bool inCall = false;
  int deliver = 0;
  for (;;) {
    if (::ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(long(deliver))) != 0) break;
    deliver = 0;
    if (::waitpid(pid, &status, 0) != pid) break;
    if (WIFEXITED(status)) {
      run.exitCode = WEXITSTATUS(status);
      return run;
    }
    if (WIFSIGNALED(status)) {
      run.exitCode = 128 + WTERMSIG(status);
      return run;
    }
    if (!WIFSTOPPED(status)) continue;
    // PTRACE_O_TRACESYSGOOD sets bit 0x80 on system call stops, which tells them from signals.
    // Real signals are passed on at the next resume; a plain SIGTRAP is swallowed.
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      if (WSTOPSIG(status) != SIGTRAP) deliver = WSTOPSIG(status);
      continue;
    }
    // Entry and exit stops alternate, so signal stops must not reach this toggle.
    inCall = !inCall;
    if (!inCall) continue;  // the exit of a call
    user_regs_struct regs{};
    if (::ptrace(PTRACE_GETREGS, pid, nullptr, &regs) != 0) continue;
    const Changes c = Classify(long(regs.orig_rax));
    if (c == Changes::None) continue;
    if (c == Changes::FileOfFd && !FdIsUnder(pid, long(regs.rdi), prefix)) continue;
    ++run.killPoints;
    // The count is at least 1 here, so killAt 0 never matches and the program runs to its end.
    if (run.killPoints == killAt) {
      ::kill(pid, SIGKILL);
      while (::waitpid(pid, &status, 0) == pid && !WIFEXITED(status) && !WIFSIGNALED(status)) {
      }
      run.killed = true;
      return run;
    }
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return std::nullopt;
}

#else

std::optional<TracedRun> RunKilledAtFileChange(const std::string&, const std::vector<std::string>&,
                                               const std::filesystem::path&, uint64_t) {
  // The registry sweep skips itself on this result.
  return std::nullopt;
}

#endif

}  // namespace powercut
