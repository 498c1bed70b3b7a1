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

namespace host {

class RootLock {
 public:
  // Takes the root (made when it does not exist). nullptr when another run
  // holds it: *owner then names it ("pid 1234"). *previous is the identity
  // of the run that held it last ("" if none or it ended cleanly).
  static std::unique_ptr<RootLock> Take(const std::filesystem::path& deviceRoot, std::string* owner,
                                        std::string* previous, std::string* error);
  ~RootLock();  // releases the root
  RootLock(const RootLock&) = delete;
  RootLock& operator=(const RootLock&) = delete;

 private:
  explicit RootLock(int fd) : fd_(fd) {}
  int fd_;
};

// Whether a run holds the root, and then who ("pid 1234"). Reads only: a
// root without the lock file is not in use, and nothing is created.
bool RootInUse(const std::filesystem::path& deviceRoot, std::string* owner);

}  // namespace host
