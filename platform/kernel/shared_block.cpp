// Shared blocks are small files mapped with MAP_SHARED. The object name only
// feeds a hash, so no name can steer the file outside DIR/hw/.sync; the
// name itself is kept in the block and checked, so a hash collision fails
// instead of silently joining two unrelated objects.
#include "platform/kernel/shared_block.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "platform/kernel/device_root.h"
#include "platform/kernel/error.h"

namespace plat::detail {
namespace {

std::atomic<bool> g_privateOnReadOnly{false};

constexpr uint32_t kMagic = 0x554C5331;  // "ULS1": layout version 1
constexpr size_t kMaxNameChars = 260;
// The payload starts at the header size rounded up to a multiple of this. mmap returns
// page-aligned memory, so whatever init builds there is aligned to 64 bytes.
constexpr size_t kPayloadOffset = 64;

// The head of every block file, in host byte order: the file never leaves
// the host that runs the processes sharing it.
struct BlockHeader {
  std::atomic<uint32_t> magic;  // written last, once the payload is initialised
  uint32_t payloadSize;
  uint32_t nameChars;
  uint32_t reserved;
  char16_t name[kMaxNameChars];
};
static_assert(std::atomic<uint32_t>::is_always_lock_free, "the magic word is shared between processes");
// The files outlive the processes that write them, so these two checks stop the build when an edit
// to the struct would shift fields in blocks already on disk.
static_assert(offsetof(BlockHeader, name) == 16);
static_assert(sizeof(BlockHeader) == 16 + 2 * kMaxNameChars);

// The zero byte between kind and name marks where one ends, so moving characters across that
// border changes the bytes hashed. Each char16_t goes in low byte first.
uint64_t HashName(std::string_view kind, WStringView name) {
  uint64_t h = 0xCBF29CE484222325ull;  // FNV-1a
  auto mix = [&h](uint8_t b) {
    h ^= b;
    h *= 0x100000001B3ull;
  };
  for (char c : kind) mix(static_cast<uint8_t>(c));
  mix(0);
  for (char16_t c : name) {
    mix(static_cast<uint8_t>(c & 0xFF));
    mix(static_cast<uint8_t>(c >> 8));
  }
  return h;
}

uint32_t ErrnoToError(int e) {
  switch (e) {
    case ENOENT:
      return err::kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return err::kAccessDenied;
    case ENOMEM:
      return err::kNotEnoughMemory;
    case ENOSPC:
      return err::kDiskFull;
    default:
      return err::kGenFailure;
  }
}

// Open holds this from the lookup until the new block is stored, so two threads opening one name
// cannot both map it.
std::mutex& CacheMutex() {
  static std::mutex m;
  return m;
}
// Weak pointers, so the cache does not keep a mapping alive: once the last user drops a block,
// lock() gives null and the next Open maps the file again.
std::map<std::string, std::weak_ptr<SharedBlock>>& Cache() {
  static std::map<std::string, std::weak_ptr<SharedBlock>> cache;
  return cache;
}

std::string BlockPath(std::string_view kind, WStringView name) {
  char file[64];
  // The dash, sixteen hex digits and ".blk" take 21 characters, which leaves 42 for kind beside
  // the terminator. A longer kind would cut into the hash.
  std::snprintf(file, sizeof file, "%.*s-%016llx.blk", static_cast<int>(kind.size()), kind.data(),
                static_cast<unsigned long long>(HashName(kind, name)));
  return (DeviceRoot() / "hw" / ".sync" / file).string();
}

}  // namespace

void SharedFile::PrivateCopiesOnReadOnlyRoot() {
  g_privateOnReadOnly = true;
}

// A device root nobody can write to has no process that could share a
// change: the file is mapped as a private copy (or, missing, as fresh
// private memory), which the looker may lock and read as if it were shared.
std::unique_ptr<SharedFile> SharedFile::MapPrivateCopy(const std::filesystem::path& path, size_t size,
                                                       uint8_t fill,
                                                       const std::function<bool(void*, bool)>& prepare,
                                                       int* error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  struct stat st {};
  const bool whole =
      fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) == size;
  void* data = whole ? ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0)
                     : ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  const int mapError = errno;
  if (fd >= 0) ::close(fd);
  if (data == MAP_FAILED) {
    if (error != nullptr) *error = mapError;
    return nullptr;
  }
  if (!whole) std::memset(data, fill, size);
  if (prepare && !prepare(data, !whole)) {
    ::munmap(data, size);
    if (error != nullptr) *error = EINVAL;
    return nullptr;
  }
  return std::unique_ptr<SharedFile>(new SharedFile(data, size));
}

std::unique_ptr<SharedFile> SharedFile::Map(const std::filesystem::path& path, size_t size, uint8_t fill,
                                            const std::function<bool(void*, bool)>& prepare, int* error) {
  auto fail = [&](int fd, void* map, int err) -> std::unique_ptr<SharedFile> {
    if (map != nullptr) ::munmap(map, size);
    if (fd >= 0) {
      ::flock(fd, LOCK_UN);
      ::close(fd);
    }
    if (error != nullptr) *error = err;
    return nullptr;
  };
  if (size == 0) return fail(-1, nullptr, EINVAL);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0 && errno == EROFS && g_privateOnReadOnly)
    return MapPrivateCopy(path, size, fill, prepare, error);
  if (fd < 0) return fail(-1, nullptr, errno);
  // The file lock orders first-time set-up between processes opening the
  // file together; the kernel drops it if one dies half-way.
  while (::flock(fd, LOCK_EX) != 0)
    if (errno != EINTR) return fail(fd, nullptr, errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(fd, nullptr, errno);
  const bool fresh = static_cast<size_t>(st.st_size) != size;
  if (fresh) {
    // New, or left by another layout: start it afresh with its fill byte.
    const std::string bytes(size, static_cast<char>(fill));
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, bytes.data(), size, 0) != static_cast<ssize_t>(size))
      return fail(fd, nullptr, errno);
  }
  void* data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (data == MAP_FAILED) return fail(fd, nullptr, errno);
  if (prepare && !prepare(data, fresh)) return fail(fd, data, EINVAL);
  ::flock(fd, LOCK_UN);
  ::close(fd);  // the mapping stays valid without the descriptor
  return std::unique_ptr<SharedFile>(new SharedFile(data, size));
}

SharedFile::~SharedFile() {
  ::munmap(data_, size_);
}

uint64_t SharedBlock::Identity(std::string_view kind, WStringView name) {
  return HashName(kind, name) & ~(uint64_t{1} << 63);  // the top bit marks private objects
}

// Looks only at the file, not at the magic word, so it can already be true while the creator is
// still running init.
bool SharedBlock::Exists(std::string_view kind, WStringView name) {
  struct stat st {};
  return ::stat(BlockPath(kind, name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<SharedBlock::Snapshot> SharedBlock::ReadAll(std::string_view kind) {
  std::vector<Snapshot> out;
  std::error_code ec;
  const std::filesystem::path dir = DeviceRoot() / "hw" / ".sync";
  const std::string prefix = std::string(kind) + "-";
  // Rounds 536 up to the next multiple of 64: (536 + 63) / 64 = 9, times 64 gives 576. Open must
  // compute the same value, or payloads would be read from the wrong place.
  const size_t headerRoom = (sizeof(BlockHeader) + kPayloadOffset - 1) / kPayloadOffset * kPayloadOffset;
  // With ec given, a missing directory yields an empty range and so an empty result, not an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const std::string file = entry.path().filename().string();
    if (file.rfind(prefix, 0) != 0 || entry.path().extension() != ".blk") continue;
    const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    std::string bytes;
    struct stat st {};
    // The minimum length keeps the header reads below inside the buffer.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) >= headerRoom) {
      bytes.resize(static_cast<size_t>(st.st_size));
      if (::pread(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) bytes.clear();
    }
    ::close(fd);
    if (bytes.empty()) continue;
    uint32_t magic = 0, payloadSize = 0, nameChars = 0;
    std::memcpy(&magic, bytes.data() + offsetof(BlockHeader, magic), sizeof magic);
    std::memcpy(&payloadSize, bytes.data() + offsetof(BlockHeader, payloadSize), sizeof payloadSize);
    std::memcpy(&nameChars, bytes.data() + offsetof(BlockHeader, nameChars), sizeof nameChars);
    // A block still being set up (or of another layout) holds nothing yet.
    if (magic != kMagic || nameChars > kMaxNameChars || headerRoom + payloadSize != bytes.size()) continue;
    Snapshot s;
    s.name.resize(nameChars);
    std::memcpy(s.name.data(), bytes.data() + offsetof(BlockHeader, name), nameChars * sizeof(char16_t));
    s.payload = bytes.substr(headerRoom);
    out.push_back(std::move(s));
  }
  return out;
}

std::shared_ptr<SharedBlock> SharedBlock::Open(std::string_view kind, WStringView name, size_t payloadSize,
                                               const std::function<void(void*)>& init, bool* created) {
  if (created != nullptr) *created = false;
  if (name.size() > kMaxNameChars) {
    SetLastError(err::kInvalidName);
    return nullptr;
  }
  const std::string path = BlockPath(kind, name);
  const std::filesystem::path dir = std::filesystem::path(path).parent_path();

  std::lock_guard<std::mutex> cacheLock(CacheMutex());
  // Creates an empty entry for a new path. If mapping fails it stays empty, and the next Open
  // simply tries again.
  auto& slot = Cache()[path];
  // Returns before payloadSize is compared or init considered, so one kind and name must be opened
  // with the same size throughout.
  if (auto existing = slot.lock()) return existing;

  std::error_code ec;
  // The result is not checked: without the directory, the open in Map fails and its errno becomes
  // the last error.
  std::filesystem::create_directories(dir, ec);
  const size_t headerRoom = (sizeof(BlockHeader) + kPayloadOffset - 1) / kPayloadOffset * kPayloadOffset;
  bool nameClash = false;
  int error = 0;
  auto mapped = SharedFile::Map(
      path, headerRoom + payloadSize, 0,
      [&](void* base, bool) {
        auto* header = static_cast<BlockHeader*>(base);
        void* payload = static_cast<char*>(base) + headerRoom;
        // Tests the magic word rather than the fresh flag: a creator that died during init leaves
        // a file of the right size without the magic, and the next opener must set it up again.
        if (header->magic.load(std::memory_order_acquire) != kMagic || header->payloadSize != payloadSize) {
          // Clears what an interrupted init may have left, so init starts from zeros.
          std::memset(payload, 0, payloadSize);
          init(payload);
          header->payloadSize = static_cast<uint32_t>(payloadSize);
          header->nameChars = static_cast<uint32_t>(name.size());
          std::memcpy(header->name, name.data(), name.size() * sizeof(char16_t));
          header->magic.store(kMagic, std::memory_order_release);
          if (created != nullptr) *created = true;
          return true;
        }
        // Lengths are compared first, so memcmp runs only on equal ones: "ab" against "abc"
        // already clashes on 2 and 3.
        nameClash = header->nameChars != name.size() ||
                    std::memcmp(header->name, name.data(), name.size() * sizeof(char16_t)) != 0;
        return !nameClash;
      },
      &error);
  if (!mapped) {
    // Map reports a refusal as EINVAL, which would turn into kGenFailure; the flag keeps the clash
    // apart.
    SetLastError(nameClash ? err::kInvalidName : ErrnoToError(error));
    return nullptr;
  }
  void* payload = static_cast<char*>(mapped->Data()) + headerRoom;
  std::shared_ptr<SharedBlock> block(new SharedBlock(std::move(mapped), payload));
  slot = block;
  return block;
}

}  // namespace plat::detail

namespace plat {

void LookAtReadOnlyRoot() {
  detail::SharedFile::PrivateCopiesOnReadOnlyRoot();
}

}  // namespace plat
