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

constexpr uint32_t kMagic = 0x554C5331;  // "ULS1": layout version 1
constexpr size_t kMaxNameChars = 260;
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
static_assert(offsetof(BlockHeader, name) == 16);
static_assert(sizeof(BlockHeader) == 16 + 2 * kMaxNameChars);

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

std::mutex& CacheMutex() {
  static std::mutex m;
  return m;
}
std::map<std::string, std::weak_ptr<SharedBlock>>& Cache() {
  static std::map<std::string, std::weak_ptr<SharedBlock>> cache;
  return cache;
}

std::string BlockPath(std::string_view kind, WStringView name) {
  char file[64];
  std::snprintf(file, sizeof file, "%.*s-%016llx.blk", static_cast<int>(kind.size()), kind.data(),
                static_cast<unsigned long long>(HashName(kind, name)));
  return (DeviceRoot() / "hw" / ".sync" / file).string();
}

}  // namespace

uint64_t SharedBlock::Identity(std::string_view kind, WStringView name) {
  return HashName(kind, name) & ~(uint64_t{1} << 63);  // the top bit marks private objects
}

bool SharedBlock::Exists(std::string_view kind, WStringView name) {
  struct stat st {};
  return ::stat(BlockPath(kind, name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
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
  auto& slot = Cache()[path];
  if (auto existing = slot.lock()) return existing;

  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    SetLastError(ErrnoToError(errno));
    return nullptr;
  }
  const size_t headerRoom = (sizeof(BlockHeader) + kPayloadOffset - 1) / kPayloadOffset * kPayloadOffset;
  const size_t total = headerRoom + payloadSize;
  auto fail = [&](uint32_t code, void* map) -> std::shared_ptr<SharedBlock> {
    if (map != nullptr) ::munmap(map, total);
    ::flock(fd, LOCK_UN);
    ::close(fd);
    SetLastError(code);
    return nullptr;
  };
  // The file lock serialises first-time initialisation between processes.
  if (::flock(fd, LOCK_EX) != 0) return fail(ErrnoToError(errno), nullptr);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(ErrnoToError(errno), nullptr);
  if (static_cast<size_t>(st.st_size) < total && ::ftruncate(fd, static_cast<off_t>(total)) != 0) {
    return fail(ErrnoToError(errno), nullptr);
  }
  void* base = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (base == MAP_FAILED) return fail(ErrnoToError(errno), nullptr);
  auto* header = static_cast<BlockHeader*>(base);
  void* payload = static_cast<char*>(base) + headerRoom;
  if (header->magic.load(std::memory_order_acquire) != kMagic || header->payloadSize != payloadSize) {
    std::memset(payload, 0, payloadSize);
    init(payload);
    header->payloadSize = static_cast<uint32_t>(payloadSize);
    header->nameChars = static_cast<uint32_t>(name.size());
    std::memcpy(header->name, name.data(), name.size() * sizeof(char16_t));
    header->magic.store(kMagic, std::memory_order_release);
    if (created != nullptr) *created = true;
  } else if (header->nameChars != name.size() ||
             std::memcmp(header->name, name.data(), name.size() * sizeof(char16_t)) != 0) {
    return fail(err::kInvalidName, base);
  }
  ::flock(fd, LOCK_UN);
  ::close(fd);  // the mapping stays valid without the descriptor
  std::shared_ptr<SharedBlock> block(new SharedBlock(base, total, payload));
  slot = block;
  return block;
}

SharedBlock::~SharedBlock() {
  ::munmap(base_, size_);
}

}  // namespace plat::detail
