// `ulmix locks`: who holds the locks the instrument's processes share.
#include <pthread.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/kernel/device_root.h"
#include "platform/kernel/lock_census.h"
#include "tools/ulmix/command.h"

namespace {

const char kHelp[] =
    "usage: ulmix locks [--root DIR]\n"
    "\n"
    "One line per lock the processes of the device root share: the named\n"
    "mutexes and the guards of their blocks, the instrument clock's lock, the\n"
    "hardware state's lock (DIR/hw/hw.lock), the display's lock, and every\n"
    "file lock the host holds on a file below DIR (share modes, /proc/locks):\n"
    "  free            nobody holds it\n"
    "  abandoned       its last holder ended holding it; the next taker is told\n"
    "                  and owns it\n"
    "  held by ...     a thread that lives holds it\n"
    "Reads copies of the locks' bytes: nothing is locked, mapped or created.\n"
    "\n"
    "Exit status: 0 no lock is held, 1 a lock is held (or the device is\n"
    "missing), 2 bad usage.\n";

// Where the robust mutexes sit in the hardware layer's files (the layouts
// are pinned by static_asserts beside their structs: sim/hw_state.cpp,
// platform/gui/windows/display_file.h).
constexpr size_t kHwLockMutexOffset = 8;
constexpr size_t kDisplayLockOffset = 32;

// Returns exactly size bytes or an empty string. A missing file, a failed seek and a file too
// short for the range look the same to the caller, which then leaves that lock out.
std::string Read(const std::filesystem::path& file, size_t offset, size_t size) {
  std::ifstream in(file, std::ios::binary);
  std::string bytes(size, '\0');
  if (!in || !in.seekg(static_cast<std::streamoff>(offset)) ||
      !in.read(bytes.data(), static_cast<std::streamsize>(size)))
    return {};
  return bytes;
}

// Without a tid there is no thread to name, so that case goes first; after it, alive outranks
// abandoned. Tid 71 with pid 0 and alive gives "held by tid 71"; neither alive nor abandoned gives
// the "handed to" wording.
std::string Describe(const plat::LockState& s) {
  if (s.tid == 0) return s.abandoned ? "abandoned" : "free";
  const std::string who =
      (s.pid ? "pid " + std::to_string(s.pid) + " " : std::string()) + "tid " + std::to_string(s.tid);
  if (s.alive) return "held by " + who;
  return s.abandoned ? "abandoned by " + who : "handed to " + who + ", which ended before taking it";
}

// Host file locks (flock, POSIX and open-file-description locks) on files below root.
std::vector<std::string> FileLocks(const std::filesystem::path& root) {
  std::map<std::string, std::string> files;  // "maj:min:inode" -> path below root
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    struct stat st {};
    // lstat does not follow a symbolic link, so its target, perhaps outside root, is not taken for
    // a file below it.
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    char key[64];
    // Must match the text of /proc/locks: device numbers in hexadecimal with at least two digits,
    // inode in decimal. Device 8:1 with inode 1234 becomes "08:01:1234".
    std::snprintf(key, sizeof key, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    // Hard links share an inode, so the path met last is the one shown.
    files[key] = std::filesystem::relative(it->path(), root, ec).string();
  }
  std::vector<std::string> out;
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    if (line.find("->") != std::string::npos) continue;  // a waiter, not a holder
    std::istringstream fields(line);
    std::vector<std::string> f;
    for (std::string w; fields >> w;) f.push_back(w);
    // id: TYPE [ADVISORY|MANDATORY] READ|WRITE PID MAJ:MIN:INODE START END
    if (f.size() < 8) continue;
    // In "1: FLOCK ADVISORY WRITE 812 08:01:1234 0 EOF", f[4] is the process and f[5] the key; the
    // printed tail is "(FLOCK WRITE 0-EOF)".
    const auto hit = files.find(f[5]);
    if (hit == files.end()) continue;
    out.push_back("file lock on " + hit->second + ": held by " +
                  (f[4] == "-1" ? "an open file" : "pid " + f[4]) + " (" + f[1] + " " + f[3] + " " + f[6] +
                  "-" + f[7] + ")");
  }
  return out;
}

int RunLocks(ulmix::Args& args) {
  const std::filesystem::path root = ulmix::ApplyRoot(args);
  if (!args.Rest().empty()) return ulmix::UsageError("locks", "unexpected argument " + args.Rest().front());
  if (!std::filesystem::is_directory(root / "hw")) {
    std::fprintf(stderr, "ulmix locks: %s has no virtual hardware (never switched on)\n",
                 root.string().c_str());
    return ulmix::kExitFailure;
  }
  std::vector<plat::LockState> states = plat::NamedMutexCensus();
  for (plat::LockState& s : plat::ClockLockCensus()) states.push_back(std::move(s));
  const std::string hw = Read(root / "hw" / "hw.lock", 0, kHwLockMutexOffset + sizeof(pthread_mutex_t));
  uint32_t mutexSize = 0;
  if (hw.size() >= 8) std::memcpy(&mutexSize, hw.data() + 4, sizeof mutexSize);
  // The word at byte 4 must equal this build's mutex size before the bytes after it are read as a
  // mutex. When Read failed it is still 0, so the lock is skipped.
  if (mutexSize == sizeof(pthread_mutex_t))
    states.push_back(plat::RobustMutexState("hardware state lock", hw.data() + kHwLockMutexOffset));
  const std::string display = Read(root / "hw" / "display.bin", kDisplayLockOffset, sizeof(pthread_mutex_t));
  if (!display.empty()) states.push_back(plat::RobustMutexState("display lock", display.data()));
  bool held = false;
  for (const plat::LockState& s : states) {
    std::printf("%s: %s\n", s.what.c_str(), Describe(s).c_str());
    // A lock whose holder has ended is printed but does not raise the exit status.
    held = held || s.alive;
  }
  for (const std::string& line : FileLocks(root)) {
    std::printf("%s\n", line.c_str());
    held = true;
  }
  return held ? ulmix::kExitFailure : ulmix::kExitOk;
}

ulmix::Registration reg{"locks",
                        "show who holds the locks the instrument's processes share",
                        kHelp,
                        RunLocks,
                        {ulmix::kRootOption}};

}  // namespace
