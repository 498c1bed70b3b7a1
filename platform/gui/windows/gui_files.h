// Internal: the window manager's shared files in the device root
// (DIR/gui/: the process counter, the registered-message table and the
// processes' local sockets), locked across processes with flock.
#pragma once

#include <filesystem>
#include <string>

namespace plat::wm {

// DIR/gui, created with owner-only permissions; empty path on failure.
std::filesystem::path GuiFolder();

// An open file held under an exclusive flock until destroyed.
class LockedFile {
 public:
  explicit LockedFile(const std::filesystem::path& path);
  ~LockedFile();
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;
  bool Ok() const { return fd_ >= 0; }
  std::string ReadAll();
  bool Append(const std::string& data);
  bool Replace(const std::string& data);

 private:
  int fd_ = -1;
};

}  // namespace plat::wm
