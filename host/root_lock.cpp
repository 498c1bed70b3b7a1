#include "host/root_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/instrument_processes.h"

namespace host {
namespace {

std::filesystem::path LockFile(const std::filesystem::path& root) {
  return root / "run.lock";
}

std::string ReadAll(int fd) {
  std::string text;
  char buf[128];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, buf, sizeof buf, at);
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
    at += n;
    if (text.size() > 4096) break;
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// The holder from "1234 START" (a run) or "1234 START COMMAND" (the tool).
RootOwner OwnerOf(const std::string& identity) {
  RootOwner owner;
  const size_t blank = identity.find(' ');
  const std::string pid = identity.substr(0, blank);
  owner.pid =
      pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos ? "pid unknown" : "pid " + pid;
  if (const size_t second = blank == std::string::npos ? blank : identity.find(' ', blank + 1);
      second != std::string::npos)
    owner.command = identity.substr(second + 1);
  return owner;
}

std::string WaitForIdentity(int fd) {
  // The holder writes its name just after it took the lock.
  std::string identity;
  for (int i = 0; i < 100 && identity.empty(); ++i) {
    identity = ReadAll(fd);
    if (identity.empty()) ::usleep(1000);
  }
  return identity;
}

// How long the processes of a dead run get to be gone once killed.
constexpr uint32_t kEndWaitMs = 2000;

struct flock WholeFile(short type) {
  struct flock l;
  std::memset(&l, 0, sizeof l);
  l.l_type = type;
  l.l_whence = SEEK_SET;
  return l;
}

}  // namespace

std::string RootOwner::Describe(const std::string& aRun) const {
  return (command.empty() ? aRun : "ulmix " + command) + " (" + pid + ")";
}

std::unique_ptr<RootLock> RootLock::Take(const std::filesystem::path& root, RootOwner* owner,
                                         std::string* previous, std::string* error,
                                         const std::string& command) {
  previous->clear();
  std::error_code ec;
  std::filesystem::create_directories(root, ec);
  const std::string path = LockFile(root).string();
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    *error = path + ": " + std::strerror(errno);
    return nullptr;
  }
  struct flock l = WholeFile(F_WRLCK);
  if (::fcntl(fd, F_OFD_SETLK, &l) != 0) {
    const int e = errno;
    if (e == EAGAIN || e == EACCES) {
      *owner = OwnerOf(WaitForIdentity(fd));
    } else {
      *error = path + ": " + std::strerror(e);
    }
    ::close(fd);
    return nullptr;
  }
  // A run that ended in order emptied the file; what is left names a run
  // that did not.
  *previous = ReadAll(fd);
  const std::string mine = PowerSwitchIdentity() + (command.empty() ? "" : " " + command) + "\n";
  if (::ftruncate(fd, 0) != 0 ||
      ::pwrite(fd, mine.data(), mine.size(), 0) != static_cast<ssize_t>(mine.size())) {
    *error = path + ": cannot be written: " + std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<RootLock>(new RootLock(fd));
}

RootLock::~RootLock() {
  // Emptied while still held: nobody takes the name of this run for one that
  // died.
  if (::ftruncate(fd_, 0) != 0) {
  }
  ::close(fd_);
}

std::vector<std::string> EndLeftByDeadRun(const std::string& previous) {
  if (previous.empty()) return {};
  return EndProcesses([&] { return ProcessesOfPowerSwitch(previous); }, EndHow::Kill, kEndWaitMs);
}

bool RootInUse(const std::filesystem::path& root, RootOwner* owner) {
  const int fd = ::open(LockFile(root).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct flock l = WholeFile(F_WRLCK);
  const bool held = ::fcntl(fd, F_OFD_GETLK, &l) == 0 && l.l_type != F_UNLCK;
  if (held) *owner = OwnerOf(WaitForIdentity(fd));
  ::close(fd);
  return held;
}

}  // namespace host
