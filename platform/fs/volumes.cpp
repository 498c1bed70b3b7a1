#include "platform/fs/volumes.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "platform/fs/errors.h"
#include "platform/fs/fs.h"
#include "platform/fs/path_resolver.h"
#include "platform/kernel/error.h"

namespace plat::fs::detail {
namespace {

WString Fold(WStringView name) {
  WString f(name);
  for (WChar& c : f) c = ToUpperAscii(c);
  return f;
}

struct Stamp {
  bool present = false;
  ino_t ino = 0;
  off_t size = 0;
  int64_t mtimeNs = 0;
  bool operator==(const Stamp&) const = default;
};

struct State {
  std::mutex mutex;
  std::string root;
  Stamp stamp;
  std::vector<VolumeConfig> volumes;
  std::map<WString, uint64_t> usage;  // folded volume name -> rounded bytes in use
};

State& TheState() {
  static State s;
  return s;
}

std::filesystem::path IniPath() { return DeviceRoot() / "volumes.ini"; }

// Re-reads volumes.ini when it (or the device root) changed.
void RefreshLocked(State& s) {
  const std::string root = DeviceRoot().string();
  Stamp stamp;
  struct stat st {};
  if (::stat(IniPath().c_str(), &st) == 0) {
    stamp.present = true;
    stamp.ino = st.st_ino;
    stamp.size = st.st_size;
    stamp.mtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  }
  if (root == s.root && stamp == s.stamp) return;
  s.root = root;
  s.stamp = stamp;
  s.usage.clear();
  s.volumes.clear();
  if (!stamp.present) return;
  std::string text;
  const int fd = ::open(IniPath().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0 && text.size() < (1u << 20)) text.append(buffer, size_t(n));
  ::close(fd);
  s.volumes = ParseVolumesIni(text);
}

const VolumeConfig* FindLocked(State& s, WStringView name) {
  for (const VolumeConfig& v : s.volumes) {
    if (EqualsIgnoreCase(v.name, name)) return &v;
  }
  return nullptr;
}

uint64_t Round(uint64_t size, uint32_t block) {
  if (block == 0) return size;
  return (size + block - 1) / block * block;
}

uint64_t WalkDir(int dirFd, uint32_t block) {
  DIR* d = ::fdopendir(dirFd);
  if (d == nullptr) {
    ::close(dirFd);
    return 0;
  }
  uint64_t total = 0;
  while (dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(st.st_mode)) {
      total += Round(uint64_t(st.st_size), block);
    } else if (S_ISDIR(st.st_mode)) {
      const int sub = ::openat(::dirfd(d), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) total += WalkDir(sub, block);
    }
  }
  ::closedir(d);
  return total;
}

uint64_t WalkAt(int dirFd, const std::string& leaf, uint32_t block) {
  const int fd = ::openat(dirFd, leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return 0;
  return WalkDir(fd, block);
}

uint64_t WalkLocked(const VolumeConfig& v) {
  ResolvedPath rp;
  if (!ResolveComponents({v.name}, rp) || !rp.IsDirectory()) return 0;
  return WalkAt(rp.DirFd(), rp.leaf, v.blockSize);
}

bool ChangeLocked(State& s, WStringView volume, uint64_t oldRounded, uint64_t newRounded) {
  const VolumeConfig* v = FindLocked(s, volume);
  if (v == nullptr) return true;
  const WString key = Fold(v->name);
  auto it = s.usage.find(key);
  if (it == s.usage.end()) it = s.usage.emplace(key, WalkLocked(*v)).first;
  uint64_t& used = it->second;
  if (newRounded > oldRounded) {
    const uint64_t growth = newRounded - oldRounded;
    if (used + growth > v->capacity || used + growth < used) return Fail(err::kDiskFull);
    used += growth;
  } else {
    const uint64_t shrink = oldRounded - newRounded;
    used = used > shrink ? used - shrink : 0;
  }
  return true;
}

}  // namespace

std::optional<VolumeConfig> FindVolume(WStringView topLevelFolder) {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  RefreshLocked(s);
  const VolumeConfig* v = FindLocked(s, topLevelFolder);
  if (v == nullptr) return std::nullopt;
  return *v;
}

uint64_t RoundedSize(WStringView volume, uint64_t size) {
  const auto v = FindVolume(volume);
  return v ? Round(size, v->blockSize) : size;
}

bool ChangeUsage(WStringView volume, uint64_t oldSize, uint64_t newSize) {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  RefreshLocked(s);
  const VolumeConfig* v = FindLocked(s, volume);
  if (v == nullptr) return true;
  return ChangeLocked(s, volume, Round(oldSize, v->blockSize), Round(newSize, v->blockSize));
}

bool ChangeUsageRounded(WStringView volume, uint64_t oldRounded, uint64_t newRounded) {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  RefreshLocked(s);
  return ChangeLocked(s, volume, oldRounded, newRounded);
}

uint64_t TreeUsage(WStringView volume, int dirFd, const std::string& leaf) {
  const auto v = FindVolume(volume);
  return WalkAt(dirFd, leaf, v ? v->blockSize : 1);
}

std::optional<uint64_t> WalkUsage(const VolumeConfig& volume) {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  RefreshLocked(s);
  const VolumeConfig* v = FindLocked(s, volume.name);
  if (v == nullptr) return std::nullopt;
  const uint64_t used = WalkLocked(*v);
  s.usage[Fold(v->name)] = used;
  return used;
}

std::string FormatVolumesIni(const std::vector<VolumeConfig>& volumes) {
  std::string out = "; Volumes of the virtual instrument: capacity and block size in bytes.\n";
  for (const VolumeConfig& v : volumes) {
    out += "\n[" + WideToUtf8(v.name) + "]\n";
    out += "Capacity=" + std::to_string(v.capacity) + "\n";
    out += "BlockSize=" + std::to_string(v.blockSize) + "\n";
  }
  return out;
}

std::vector<VolumeConfig> ParseVolumesIni(const std::string& text) {
  std::vector<VolumeConfig> out;
  VolumeConfig* current = nullptr;
  size_t pos = 0;
  auto trim = [](std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
  };
  auto number = [](std::string_view s, uint64_t& v) {
    if (s.empty() || s.size() > 19) return false;
    v = 0;
    for (char c : s) {
      if (c < '0' || c > '9') return false;
      v = v * 10 + uint64_t(c - '0');
    }
    return true;
  };
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string_view line = trim(std::string_view(text).substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[' && line.back() == ']' && line.size() > 2) {
      std::vector<WString> parts;
      if (!SplitPath(Utf8ToWide(line.substr(1, line.size() - 2)), parts) || parts.size() != 1) {
        current = nullptr;
        continue;
      }
      out.push_back(VolumeConfig{parts.front(), 0, 512});
      current = &out.back();
      continue;
    }
    const size_t eq = line.find('=');
    if (current == nullptr || eq == std::string_view::npos) continue;
    const WString key = Fold(Utf8ToWide(trim(line.substr(0, eq))));
    uint64_t value = 0;
    if (!number(trim(line.substr(eq + 1)), value)) continue;
    if (key == u"CAPACITY") current->capacity = value;
    if (key == u"BLOCKSIZE" && value > 0 && value <= (1u << 24) && (value & (value - 1)) == 0) {
      current->blockSize = static_cast<uint32_t>(value);
    }
  }
  std::erase_if(out, [](const VolumeConfig& v) { return v.capacity == 0; });
  return out;
}

bool StoreVolume(const VolumeConfig& volume) {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  RefreshLocked(s);
  std::vector<VolumeConfig> volumes = s.volumes;
  std::erase_if(volumes, [&](const VolumeConfig& v) { return EqualsIgnoreCase(v.name, volume.name); });
  if (volume.capacity > 0) volumes.push_back(volume);
  const std::string text = FormatVolumesIni(volumes);
  std::error_code ec;
  std::filesystem::create_directories(DeviceRoot(), ec);
  // Replaced atomically, so a reader in another process never sees half a file.
  const std::filesystem::path tmp = DeviceRoot() / ("volumes.ini.tmp." + std::to_string(::getpid()));
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return FailErrno();
  const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size()) && ::fsync(fd) == 0;
  int saved = errno;
  ::close(fd);
  if (!written || ::rename(tmp.c_str(), IniPath().c_str()) != 0) {
    if (written) saved = errno;
    ::unlink(tmp.c_str());
    errno = saved;
    return FailErrno();
  }
  s.stamp = Stamp{};  // force a re-read (mtime granularity may hide the change)
  s.root.clear();
  RefreshLocked(s);
  return true;
}

}  // namespace plat::fs::detail
