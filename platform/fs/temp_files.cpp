/*
 * Names temporary files after the process that makes them, so that a later walk can tell leftovers
 * from files still in use. The process id written into the name is parsed back and probed, and
 * only a regular file whose maker is gone is unlinked.
 */
#include "platform/fs/temp_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>

#include "platform/kernel/liveness.h"

namespace plat::fs::detail {
namespace {

std::atomic<uint64_t> g_tempCounter{0};

}  // namespace

std::string TempNameBeside(const std::string& leaf) {
  // Two numbers of up to 20 digits and two dashes need 42 bytes. Process 812 naming log.txt first
  // gets .ulmix-tmp-812-1-log.txt.
  char numbers[48];
  char* end = std::to_chars(numbers, numbers + 20, plat::detail::SelfPid()).ptr;
  *end++ = '-';
  end = std::to_chars(end, end + 20, ++g_tempCounter).ptr;
  *end++ = '-';
  std::string name;
  name.reserve(kTempPrefix.size() + size_t(end - numbers) + leaf.size());
  name.append(kTempPrefix).append(numbers, end).append(leaf);
  return name;
}

bool IsAbandonedTemp(std::string_view hostName) {
  if (!hostName.starts_with(kTempPrefix)) return false;
  const std::string_view rest = hostName.substr(kTempPrefix.size());
  long pid = 0;
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
  // Zero and negative ids must not reach kill, which would take them as process groups.
  if (ec != std::errc() || end == rest.data() || end == rest.data() + rest.size() || *end != '-' || pid <= 0)
    return false;
  if (pid == long(plat::detail::SelfPid())) return false;
  // EPERM: a process of another user holds the id; it is running.
  return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

bool RemoveAbandonedTemp(int dirFd, std::string_view hostName, uint64_t* size) {
  if (!IsAbandonedTemp(hostName)) return false;
  const std::string name(hostName);
  struct stat st {};
  // The size is read before unlinking, while the name still leads to it.
  if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return false;
  if (::unlinkat(dirFd, name.c_str(), 0) != 0) return false;
  if (size) *size = uint64_t(st.st_size);
  return true;
}

}  // namespace plat::fs::detail
