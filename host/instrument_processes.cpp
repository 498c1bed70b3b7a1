#include "host/instrument_processes.h"

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <utility>

#include "platform/kernel/lifetime.h"

namespace host {
namespace {

struct ProcStat {
  int32_t pid = 0;
  int32_t ppid = 0;
  uint64_t startTime = 0;
  std::string comm;
};

// /proc/PID/stat of a live process (a zombie counts as ended).
bool ReadStat(int32_t pid, ProcStat* s) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(in, text)) return false;
  const size_t open = text.find('('), close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close + 2 >= text.size()) return false;
  const char state = text[close + 2];
  if (state == 'Z' || state == 'X') return false;
  s->pid = pid;
  s->comm = text.substr(open + 1, close - open - 1);
  // state is field 3, ppid field 4, starttime field 22.
  size_t at = close + 2;
  for (int field = 3; field < 22; ++field) {
    at = text.find(' ', at);
    if (at == std::string::npos) return false;
    ++at;
    if (field == 3) s->ppid = static_cast<int32_t>(std::strtol(text.c_str() + at, nullptr, 10));
  }
  s->startTime = std::strtoull(text.c_str() + at, nullptr, 10);
  return s->startTime != 0;
}

std::vector<int32_t> AllPids() {
  std::vector<int32_t> pids;
  DIR* d = ::opendir("/proc");
  if (!d) return pids;
  while (const dirent* e = ::readdir(d)) {
    char* end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    if (pid > 0 && end && *end == '\0') pids.push_back(static_cast<int32_t>(pid));
  }
  ::closedir(d);
  return pids;
}

// The children of a process, from the kernel's list per thread; nullopt
// where the kernel keeps none (then /proc is read whole).
std::optional<std::vector<int32_t>> ChildrenOf(int32_t pid) {
  std::vector<int32_t> children;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = ::opendir(tasks.c_str());
  if (!d) return children;  // ended meanwhile: no children
  bool any = false;
  while (const dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream in(tasks + "/" + e->d_name + "/children");
    if (!in) continue;
    any = true;
    for (int32_t child = 0; in >> child;) children.push_back(child);
  }
  ::closedir(d);
  if (!any && pid == static_cast<int32_t>(::getpid())) return std::nullopt;
  return children;
}

std::string ProgramName(const ProcStat& s) {
  // The kernel keeps 15 characters of the name; the program file has all.
  std::error_code ec;
  const std::filesystem::path exe =
      std::filesystem::read_symlink("/proc/" + std::to_string(s.pid) + "/exe", ec);
  if (!ec && !exe.filename().empty()) return exe.filename().string();
  return s.comm;
}

// With its pidfd, once it is known to be the process that was looked at.
bool Hold(const ProcStat& s, std::vector<InstrumentProcess>* out) {
  const int fd = plat::OpenProcessIfSame(s.pid, s.startTime);
  if (fd < 0) return false;
  out->push_back(InstrumentProcess{s.pid, s.startTime, ProgramName(s), fd});
  return true;
}

bool SendSignal(const InstrumentProcess& p, int signal) {
#ifdef SYS_pidfd_send_signal
  return ::syscall(SYS_pidfd_send_signal, p.pidfd, signal, nullptr, 0) == 0;
#else
  (void)p;
  (void)signal;
  return false;
#endif
}

}  // namespace

bool BecomeSubreaper() {
  return ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0;
}

std::string PowerSwitchIdentity() {
  return plat::ProcessIdentity(static_cast<int32_t>(::getpid()));
}

std::string Describe(const InstrumentProcess& p) {
  return p.name + " (pid " + std::to_string(p.pid) + ")";
}

void CloseAll(std::vector<InstrumentProcess>& processes) {
  for (InstrumentProcess& p : processes)
    if (p.pidfd >= 0) ::close(p.pidfd);
  processes.clear();
}

std::vector<InstrumentProcess> LiveDescendants() {
  const int32_t self = static_cast<int32_t>(::getpid());
  std::vector<InstrumentProcess> out;
  // Only this process's own tree is read, as the kernel lists each thread's
  // children (cheap: a boot's end reads it a few times).
  if (ChildrenOf(self)) {
    std::vector<int32_t> parents{self};
    while (!parents.empty()) {
      const int32_t parent = parents.back();
      parents.pop_back();
      for (int32_t child : ChildrenOf(parent).value_or(std::vector<int32_t>{})) {
        ProcStat s;
        if (ReadStat(child, &s) && s.ppid == parent) Hold(s, &out);
        parents.push_back(child);
      }
    }
    return out;
  }
  std::multimap<int32_t, ProcStat> byParent;
  for (int32_t pid : AllPids()) {
    ProcStat s;
    if (pid != self && ReadStat(pid, &s)) byParent.emplace(s.ppid, s);
  }
  std::vector<int32_t> parents{self};
  while (!parents.empty()) {
    const int32_t parent = parents.back();
    parents.pop_back();
    const auto [first, last] = byParent.equal_range(parent);
    for (auto it = first; it != last; ++it) {
      Hold(it->second, &out);
      parents.push_back(it->second.pid);
    }
  }
  return out;
}

std::vector<InstrumentProcess> ProcessesOfPowerSwitch(const std::string& identity) {
  const std::string wanted = std::string(plat::kPowerSwitchEnv) + "=" + identity;
  std::vector<InstrumentProcess> out;
  if (identity.empty()) return out;
  for (int32_t pid : AllPids()) {
    ProcStat s;
    if (pid == static_cast<int32_t>(::getpid()) || !ReadStat(pid, &s)) continue;
    std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    const std::string env((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bool named = false;
    for (size_t at = 0; at < env.size() && !named;) {
      const size_t end = std::min(env.find('\0', at), env.size());
      named = env.compare(at, end - at, wanted) == 0;
      at = end + 1;
    }
    // Read before the pidfd: Hold confirms that it is still that process.
    if (named) Hold(s, &out);
  }
  return out;
}

std::vector<std::string> EndProcesses(const std::function<std::vector<InstrumentProcess>()>& find, EndHow how,
                                      uint32_t waitMs) {
  std::vector<std::string> ended;
  std::vector<InstrumentProcess> held;
  const int first = how == EndHow::PullBattery ? SIGSTOP : SIGKILL;
  // Again until nothing new appears: a process may be starting another one
  // while the list is read.
  for (bool found = true; found;) {
    found = false;
    for (InstrumentProcess& p : find()) {
      const bool known = std::any_of(held.begin(), held.end(), [&](const InstrumentProcess& h) {
        return h.pid == p.pid && h.startTime == p.startTime;
      });
      if (known || !SendSignal(p, first)) {
        ::close(p.pidfd);
        continue;
      }
      ended.push_back(Describe(p));
      held.push_back(p);
      found = true;
    }
  }
  if (first != SIGKILL)
    for (const InstrumentProcess& p : held) SendSignal(p, SIGKILL);
  // A killed process is gone within a millisecond or so: on the pidfds.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (const InstrumentProcess& p : held) {
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now())
              .count();
      if (left <= 0) break;
      pollfd pfd{p.pidfd, POLLIN, 0};
      const int r = ::poll(&pfd, 1, static_cast<int>(left));
      if (r != 0 && !(r < 0 && errno == EINTR)) break;
    }
  }
  CloseAll(held);
  return ended;
}

std::string KillOneProgram(const std::string& program) {
  std::vector<InstrumentProcess> all = LiveDescendants();
  std::string killed;
  for (const InstrumentProcess& p : all) {
    const bool wanted = program.empty() ? p.name != "UlmixShell.exe" : p.name == program;
    if (wanted && SendSignal(p, SIGKILL)) {
      killed = Describe(p);
      // Gone before the caller goes on (and lets time move): the rest of the
      // instrument then sees it ended at the instant it was killed.
      pollfd pfd{p.pidfd, POLLIN, 0};
      while (::poll(&pfd, 1, 2000) < 0 && errno == EINTR) {
      }
      break;
    }
  }
  CloseAll(all);
  return killed;
}

void CollectAdoptedChildren(int32_t keep) {
  const int32_t self = static_cast<int32_t>(::getpid());
  // /proc is read whole only where the kernel keeps no list of children.
  std::optional<std::vector<int32_t>> children = ChildrenOf(self);
  const std::vector<int32_t> pids = children ? std::move(*children) : AllPids();
  for (int32_t pid : pids) {
    if (pid == keep) continue;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(in, text)) continue;
    const size_t close = text.rfind(')');
    if (close == std::string::npos || close + 4 >= text.size()) continue;
    const int32_t ppid = static_cast<int32_t>(std::strtol(text.c_str() + close + 4, nullptr, 10));
    // Only ended ones: a live child is no orphan of the instrument.
    if (ppid == self && text[close + 2] == 'Z') ::waitpid(pid, nullptr, WNOHANG);
  }
}

}  // namespace host
