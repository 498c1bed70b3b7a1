#include "sim/module_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace sim {

std::filesystem::path ModuleJournalPath(const std::filesystem::path& deviceRoot) {
  return deviceRoot / "hw" / "modules.log";
}

std::vector<std::string> ReadModuleJournal(const std::filesystem::path& deviceRoot) {
  std::vector<std::string> lines;
  std::ifstream in(ModuleJournalPath(deviceRoot), std::ios::binary);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

void ResetModuleJournal(const std::filesystem::path& deviceRoot) {
  // Emptied where it stands: a removed journal would be made anew by the
  // firmware's first line at every boot, and a new file costs the file system
  // an inode search. What is not a plain file (a link planted there) is
  // removed, never followed.
  const std::filesystem::path path = ModuleJournalPath(deviceRoot);
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    struct stat st {};
    const bool plain = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    if (plain) return;
  }
  std::error_code ec;
  std::filesystem::remove(path, ec);
}

}  // namespace sim
