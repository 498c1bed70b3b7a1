// One run per device root: `ulmix run` holds DIR/run.lock for the whole run
// (an open file description lock, which the kernel releases however the run
// ends, never inherited by the instrument's processes). The file names the
// holder, "PID START" (see platform/kernel/lifetime.h), so that a refused
// command can say who has the root, and a later run can find the processes
// a dead run left behind.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace host {

// Who holds a root: its pid ("pid 1234") and, when a command of the tool
// holds it rather than a run, that command ("store").
struct RootOwner {
  std::string pid;
  std::string command;
  // "ulmix store (pid 1234)", or for a run aRun followed by " (pid 1234)".
  std::string Describe(const std::string& aRun) const;
};

class RootLock {
 public:
  // Takes the root (made when it does not exist) for a run, or for the tool's
  // command when command is given. nullptr when another holds it: *owner
  // then names it. *previous is the identity of the run that held it last
  // ("" if none or it ended cleanly).
  static std::unique_ptr<RootLock> Take(const std::filesystem::path& deviceRoot, RootOwner* owner,
                                        std::string* previous, std::string* error,
                                        const std::string& command = "");
  ~RootLock();  // releases the root
  RootLock(const RootLock&) = delete;
  RootLock& operator=(const RootLock&) = delete;

 private:
  explicit RootLock(int fd) : fd_(fd) {}
  int fd_;
};

// Ends the processes that the run named by previous (as Take gave it) left
// running when it did not end in order, and names them.
std::vector<std::string> EndLeftByDeadRun(const std::string& previous);

// Whether a run or a command holds the root, and then who. Reads only: a
// root without the lock file is not in use, and nothing is created.
bool RootInUse(const std::filesystem::path& deviceRoot, RootOwner* owner);

}  // namespace host
