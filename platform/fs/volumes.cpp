#include "platform/fs/volumes.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <map>
#include <mutex>

#include "platform/fs/errors.h"
#include "platform/fs/fs.h"
#include "platform/fs/path_resolver.h"
#include "platform/fs/temp_files.h"
#include "platform/kernel/error.h"

namespace plat::fs::detail {
namespace {

WString FoldVolumeName(WStringView name) {
  WString f(name);
  for (WChar& c : f) c = ToUpperAscii(c);
  return f;
}

struct ConfigFileStamp {
  bool present = false;
  ino_t ino = 0;
  off_t size = 0;
  int64_t mtimeNs = 0;
  bool operator==(const ConfigFileStamp&) const = default;
};

// What every process of a device root shares about usage: per volume, the
// sum of all changes made through this layer since the file was made, and a
// generation that SetVolumeCapacity raises. A process learns a volume's
// usage once by walking it (usage = walked - delta at that moment) and from
// then on reads it in O(1) as base + delta, which includes the changes of
// every other process.
struct SharedUsage {
  struct Slot {
    std::atomic<uint64_t> tag;   // hash of the folded volume name, 0 = free
    std::atomic<int64_t> delta;  // bytes (rounded to blocks) added minus removed
  };
  static_assert(sizeof(Slot) == 16, "slot layout is fixed");
  static constexpr size_t kSlots = 255;
  std::atomic<uint64_t> generation;
  std::atomic<uint64_t> folderRenames;  // see FolderRenames
  Slot slots[kSlots];
  std::atomic<uint64_t> folderChanges[kFolderChangeSlots];  // see SharedFolderCounts
};
static_assert(sizeof(SharedUsage) == 16 + 16 * SharedUsage::kSlots + 8 * kFolderChangeSlots,
              "shared usage layout is fixed");
static_assert(std::atomic<int64_t>::is_always_lock_free, "the shared counters live in shared memory");

struct VolumeUsage {
  int64_t base = 0;
  std::atomic<int64_t>* delta = nullptr;
};

struct State {
  std::mutex mutex;
  std::string root;
  ConfigFileStamp stamp;
  uint64_t generation = 0;
  std::vector<VolumeConfig> volumes;
  std::map<WString, VolumeUsage> usage;  // folded volume name
  // usage of volumes[i] once looked up (the map's entries stay put), so a
  // write does not fold the volume's name and search the map each time.
  std::vector<VolumeUsage*> usageOf;
  uint64_t rootGeneration = 0;  // DeviceRootGeneration() of currentRoot
  std::string currentRoot;
  SharedUsage* shared = nullptr;  // mapped for root
  std::string sharedRoot;
  uint64_t rootFolderGeneration = 0;  // of the root folder the usage was counted in
  SharedUsage local{};                // when the shared file cannot be mapped
};

State& TheState() {
  static State s;
  return s;
}

std::filesystem::path IniPath() {
  return DeviceRoot() / "volumes.ini";
}

std::filesystem::path SharedPath() {
  return DeviceRoot() / "fs-usage.shm";
}

// Maps DEVICE_ROOT/fs-usage.shm (made zero-filled by the first process). The
// mapping of a device root left behind stays: other threads may still hold
// its folder change counts (SharedFolderCounts), and a root is replaced only
// by tests and fresh images.
SharedUsage* MapShared(State& s, const std::string& root) {
  if (s.shared != nullptr && s.sharedRoot == root) return s.shared;
  s.shared = &s.local;
  s.sharedRoot = root;
  const int fd = ::open(SharedPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return s.shared;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      (uint64_t(st.st_size) >= sizeof(SharedUsage) || ::ftruncate(fd, sizeof(SharedUsage)) == 0)) {
    void* p = ::mmap(nullptr, sizeof(SharedUsage), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p != MAP_FAILED) s.shared = static_cast<SharedUsage*>(p);
  }
  ::close(fd);
  return s.shared;
}

// Re-reads volumes.ini when the device root changed or SetVolumeCapacity
// (in any process) raised the shared generation: no stat per call.
void RefreshLocked(State& s) {
  // Every write passes here: the device root is compared by its generation.
  const uint64_t rootGeneration = DeviceRootGeneration();
  if (s.shared == nullptr || rootGeneration != s.rootGeneration) {
    s.currentRoot = DeviceRoot().string();
    s.rootGeneration = rootGeneration;
  }
  const std::string& root = s.currentRoot;
  // A device root replaced under this process (same path, other folder)
  // holds other files and another shared sum: what was walked and mapped for
  // the old one would go on counting changes that never happened here.
  if (const uint64_t folderGeneration = RootGeneration(); folderGeneration != s.rootFolderGeneration) {
    s.rootFolderGeneration = folderGeneration;
    s.root.clear();
    s.sharedRoot.clear();
  }
  SharedUsage* shared = MapShared(s, root);
  const uint64_t generation = shared->generation.load(std::memory_order_acquire);
  if (root == s.root && generation == s.generation) return;
  ConfigFileStamp stamp;
  struct stat st {};
  if (::stat(IniPath().c_str(), &st) == 0) {
    stamp.present = true;
    stamp.ino = st.st_ino;
    stamp.size = st.st_size;
    stamp.mtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  }
  s.generation = generation;
  if (root == s.root && stamp == s.stamp) return;
  s.root = root;
  s.stamp = stamp;
  s.usage.clear();
  s.usageOf.clear();
  s.volumes.clear();
  if (!stamp.present) return;
  std::string text;
  const int fd = ::open(IniPath().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0 && text.size() < (1u << 20))
    text.append(buffer, size_t(n));
  ::close(fd);
  s.volumes = ParseVolumesIni(text);
  s.usageOf.assign(s.volumes.size(), nullptr);
}

const VolumeConfig* FindLocked(State& s, WStringView name) {
  // Paths carry the stored spelling nearly always: compared as they are first.
  for (const VolumeConfig& v : s.volumes) {
    if (WStringView(v.name) == name) return &v;
  }
  for (const VolumeConfig& v : s.volumes) {
    if (EqualsIgnoreCase(v.name, name)) return &v;
  }
  return nullptr;
}

uint64_t Round(uint64_t size, uint32_t block) {
  if (block == 0) return size;
  return (size + block - 1) / block * block;
}

// The bytes of a folder tree in whole blocks. With removed, abandoned
// temporary files are taken away on the way (not counted, their rounded
// sizes summed in *removed).
uint64_t WalkDir(int dirFd, uint32_t block, uint64_t* removed = nullptr) {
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
    uint64_t tempSize = 0;
    if (S_ISREG(st.st_mode) && removed && RemoveAbandonedTemp(::dirfd(d), name, &tempSize)) {
      // Under the usage lock: the counts are handed over, not asked for.
      State& s = TheState();
      NoteRemoved(::dirfd(d), std::string(name), s.shared != &s.local ? s.shared->folderChanges : nullptr);
      *removed += Round(tempSize, block);
    } else if (S_ISREG(st.st_mode)) {
      total += Round(uint64_t(st.st_size), block);
    } else if (S_ISDIR(st.st_mode)) {
      const int sub = ::openat(::dirfd(d), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) total += WalkDir(sub, block, removed);
    }
  }
  ::closedir(d);
  return total;
}

uint64_t WalkAt(int dirFd, const std::string& leaf, uint32_t block, uint64_t* removed = nullptr) {
  const int fd = ::openat(dirFd, leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return 0;
  return WalkDir(fd, block, removed);
}

uint64_t WalkLocked(const VolumeConfig& v, uint64_t* removed = nullptr) {
  ResolvedPath rp;
  if (!ResolveComponents({v.name}, rp) || !rp.IsDirectory()) return 0;
  return WalkAt(rp.DirFd(), rp.leaf, v.blockSize, removed);
}

uint64_t HashName(const WString& folded) {
  uint64_t h = 1469598103934665603ull;
  for (WChar c : folded) {
    h ^= uint64_t(c);
    h *= 1099511628211ull;
  }
  return h == 0 ? 1 : h;
}

std::atomic<int64_t>* SlotFor(State& s, const WString& folded) {
  SharedUsage* shared = s.shared != nullptr ? s.shared : &s.local;
  const uint64_t tag = HashName(folded);
  for (size_t i = 0; i < SharedUsage::kSlots; ++i) {
    SharedUsage::Slot& slot = shared->slots[(tag + i) % SharedUsage::kSlots];
    uint64_t seen = slot.tag.load(std::memory_order_acquire);
    if (seen == 0 && slot.tag.compare_exchange_strong(seen, tag)) return &slot.delta;
    if (seen == tag) return &slot.delta;
  }
  return &s.local.slots[0].delta;  // a full table: this process counts alone
}

// The usage of v, walked once per process.
VolumeUsage* UsageByName(State& s, const VolumeConfig& v) {
  const WString key = FoldVolumeName(v.name);
  auto it = s.usage.find(key);
  if (it != s.usage.end()) return &it->second;
  VolumeUsage u;
  u.delta = SlotFor(s, key);
  // A change by another process during the walk would be counted twice or
  // not at all: walk again until the shared sum stood still around it.
  for (int attempt = 0; attempt < 4; ++attempt) {
    const int64_t before = u.delta->load();
    // This first walk of the volume in this process is where the leftovers
    // of atomic writes cut off earlier go: their removal is a change like any
    // other, so a process that counted them before sees them go.
    uint64_t removed = 0;
    const uint64_t walked = WalkLocked(v, &removed);
    if (removed) u.delta->fetch_sub(int64_t(removed));
    const int64_t after = u.delta->load();
    u.base = int64_t(walked) - after;
    if (before == after) break;
  }
  return &s.usage.emplace(key, u).first->second;
}

VolumeUsage* UsageLocked(State& s, const VolumeConfig& v) {
  const std::less<const VolumeConfig*> before;
  const bool listed = !before(&v, s.volumes.data()) && before(&v, s.volumes.data() + s.volumes.size());
  const size_t index = listed ? size_t(&v - s.volumes.data()) : 0;
  if (listed && index < s.usageOf.size() && s.usageOf[index] != nullptr) return s.usageOf[index];
  VolumeUsage* found = UsageByName(s, v);
  if (listed && index < s.usageOf.size()) s.usageOf[index] = found;
  return found;
}

uint64_t UsedOf(const VolumeUsage& u) {
  const int64_t used = u.base + u.delta->load();
  return used > 0 ? uint64_t(used) : 0;
}

bool ChangeLocked(State& s, const VolumeConfig& v, uint64_t oldRounded, uint64_t newRounded) {
  VolumeUsage& u = *UsageLocked(s, v);
  if (newRounded == oldRounded) return true;
  if (newRounded > oldRounded) {
    const uint64_t growth = newRounded - oldRounded;
    int64_t current = u.delta->load();
    for (;;) {
      const int64_t used = std::max<int64_t>(0, u.base + current);
      if (uint64_t(used) + growth > v.capacity || uint64_t(used) + growth < uint64_t(used)) {
        return Fail(err::kDiskFull);
      }
      if (u.delta->compare_exchange_weak(current, current + int64_t(growth))) return true;
    }
  }
  u.delta->fetch_sub(int64_t(oldRounded - newRounded));
  return true;
}

bool ChangeLocked(State& s, WStringView volume, uint64_t oldRounded, uint64_t newRounded) {
  const VolumeConfig* v = FindLocked(s, volume);
  if (v == nullptr) return true;
  return ChangeLocked(s, *v, oldRounded, newRounded);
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
  // Most writes (a log line) stay within the file's last block.
  const uint64_t oldRounded = Round(oldSize, v->blockSize), newRounded = Round(newSize, v->blockSize);
  if (oldRounded == newRounded) return true;
  return ChangeLocked(s, *v, oldRounded, newRounded);
}

void EnsureUsageCounted(WStringView volume) {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  RefreshLocked(s);
  if (const VolumeConfig* v = FindLocked(s, volume)) UsageLocked(s, *v);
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
  return WalkLocked(*v);
}

uint64_t FolderRenames() {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  RefreshLocked(s);
  return s.shared->folderRenames.load(std::memory_order_acquire);
}

FolderCounts SharedFolderCounts() {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  RefreshLocked(s);
  FolderCounts counts;
  counts.renames = s.shared->folderRenames.load(std::memory_order_acquire);
  if (s.shared != &s.local) counts.changes = s.shared->folderChanges;
  return counts;
}

void CountFolderRename() {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  RefreshLocked(s);
  s.shared->folderRenames.fetch_add(1, std::memory_order_acq_rel);
}

std::optional<uint64_t> CountedUsage(const VolumeConfig& volume) {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  RefreshLocked(s);
  const VolumeConfig* v = FindLocked(s, volume.name);
  if (v == nullptr) return std::nullopt;
  return UsedOf(*UsageLocked(s, *v));
}

}  // namespace plat::fs::detail

namespace plat::fs {

void RescanVolumes() {
  detail::State& s = detail::TheState();
  std::lock_guard lock(s.mutex);
  s.usage.clear();
  std::fill(s.usageOf.begin(), s.usageOf.end(), nullptr);
}

}  // namespace plat::fs

namespace plat::fs::detail {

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
    const WString key = FoldVolumeName(Utf8ToWide(trim(line.substr(0, eq))));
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
  s.stamp = ConfigFileStamp{};  // force a re-read (mtime granularity may hide the change)
  s.root.clear();
  MapShared(s, DeviceRoot().string())->generation.fetch_add(1, std::memory_order_acq_rel);
  RefreshLocked(s);
  return true;
}

}  // namespace plat::fs::detail
