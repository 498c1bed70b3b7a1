// Shared window-manager files in the device root (gui_files.h).
#include "platform/gui/windows/gui_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include "platform/kernel/device_root.h"

namespace plat::wm {

// Provides the window manager's folder under the device root and files that cooperating processes
// read and change one at a time. A LockedFile takes its lock on construction and works through
// that one descriptor until destroyed, so a ReadAll followed by Append or Replace is a single step
// to others using the same lock.
std::filesystem::path GuiFolder() {
  std::error_code ec;
  std::filesystem::path dir = DeviceRoot() / "gui";
  std::filesystem::create_directories(dir, ec);
  if (!std::filesystem::is_directory(dir, ec)) return {};
  // Only this user may reach the sockets and tables.
  ::chmod(dir.c_str(), 0700);
  return dir;
}

LockedFile::LockedFile(const std::filesystem::path& path) {
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  // Waits for another holder to let go; on failure fd_ returns to -1, which Ok() reports.
  if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

LockedFile::~LockedFile() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the flock
}

std::string LockedFile::ReadAll() {
  std::string out;
  if (fd_ < 0 || ::lseek(fd_, 0, SEEK_SET) < 0) return out;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, size_t(n));
  }
  return out;
}

bool LockedFile::Append(const std::string& data) {
  if (fd_ < 0 || ::lseek(fd_, 0, SEEK_END) < 0) return false;
  return ::write(fd_, data.data(), data.size()) == ssize_t(data.size());
}

bool LockedFile::Replace(const std::string& data) {
  // Rewrites the file in place, so the lock stays on the file others open.
  if (fd_ < 0 || ::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) < 0) return false;
  return ::write(fd_, data.data(), data.size()) == ssize_t(data.size());
}

}  // namespace plat::wm
