/*
 * Answers how large, how full and how coarsely blocked the storage behind a path is, and
 * configures volumes. Both queries resolve the path first and then look for a configured volume:
 * when one is found, its settings and the counted usage give the answer, otherwise the host's file
 * system does. Setting a capacity makes the volume's folder when needed and then stores the
 * configuration, which later queries read through FindVolume.
 */
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <optional>

#include "platform/fs/errors.h"
#include "platform/fs/fs.h"
#include "platform/fs/metadata.h"
#include "platform/fs/path_resolver.h"
#include "platform/fs/volumes.h"

namespace plat::fs {

using detail::Fail;

namespace {

// The configured volume holding a resolved path; none for the root itself.
std::optional<detail::VolumeConfig> VolumeOf(const detail::ResolvedPath& rp) {
  if (rp.IsRoot()) return std::nullopt;
  return detail::FindVolume(rp.Volume());
}

// The host's file system at the deepest level of the path that exists
// (never outside the root).
bool HostSpace(const detail::ResolvedPath& rp, struct statvfs& vfs) {
  if (rp.DirFd() >= 0) return ::fstatvfs(rp.DirFd(), &vfs) == 0 ? true : detail::FailErrno();
  struct stat st {};
  std::filesystem::path probe = FsRoot();
  // The root folder may not have been made yet, and statvfs fails on a missing path, so the device
  // root stands in.
  if (::stat(probe.c_str(), &st) != 0) probe = DeviceRoot();
  if (::statvfs(probe.c_str(), &vfs) != 0) return detail::FailErrno();
  return true;
}

uint32_t HostBlockSize(const struct statvfs& vfs) {
  return static_cast<uint32_t>(vfs.f_bsize ? vfs.f_bsize : 4096);
}

}  // namespace

bool GetVolumeBlockSize(WStringView path, uint32_t* blockSize) {
  if (blockSize == nullptr) return Fail(err::kInvalidParameter);
  detail::ResolvedPath rp;
  if (!detail::Resolve(path, rp)) return false;
  if (const auto volume = VolumeOf(rp)) {
    *blockSize = volume->blockSize;
    return true;
  }
  struct statvfs vfs {};
  if (!HostSpace(rp, vfs)) return false;
  *blockSize = HostBlockSize(vfs);
  return true;
}

bool GetDiskFreeSpace(WStringView path, SpaceInfo* info) {
  if (info == nullptr) return Fail(err::kInvalidParameter);
  detail::ResolvedPath rp;
  if (!detail::Resolve(path, rp)) return false;
  if (const auto volume = VolumeOf(rp)) {
    // No count comes back when the volume left the configuration after VolumeOf found it; it then
    // reads as unused.
    const uint64_t used = detail::CountedUsage(*volume).value_or(0);
    // Usage can exceed a capacity that was lowered later: with 1536 used of 1024, free is 0
    // instead of wrapping round to a huge number.
    const uint64_t free = used < volume->capacity ? volume->capacity - used : 0;
    info->totalBytes = volume->capacity;
    info->totalFreeBytes = free;
    info->freeBytesAvailable = free;
    info->blockSize = volume->blockSize;
    return true;
  }
  struct statvfs vfs {};
  if (!HostSpace(rp, vfs)) return false;
  // statvfs counts its blocks in f_frsize units, which can differ from f_bsize.
  const uint64_t unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
  info->totalBytes = uint64_t(vfs.f_blocks) * unit;
  info->totalFreeBytes = uint64_t(vfs.f_bfree) * unit;
  info->freeBytesAvailable = uint64_t(vfs.f_bavail) * unit;
  info->blockSize = HostBlockSize(vfs);
  return true;
}

bool SetVolumeCapacity(WStringView volume, uint64_t capacityBytes, uint32_t blockSize) {
  std::vector<WString> components;
  if (!detail::SplitPath(volume, components)) return false;
  if (components.size() != 1) return Fail(err::kInvalidParameter);  // volumes are top-level folders
  // A power of two shares no bit with its predecessor: 4096 & 4095 is 0, but 6144 & 6143 is 4096
  // and is refused. ParseVolumesIni applies the same limits when reading the value back.
  if (blockSize == 0 || (blockSize & (blockSize - 1)) != 0 || blockSize > (1u << 24)) {
    return Fail(err::kInvalidParameter);
  }
  detail::ResolvedPath rp;
  if (!detail::ResolveComponents(components, rp)) return false;
  if (rp.exists && !rp.IsDirectory()) return Fail(err::kFileExists);
  if (!rp.exists && capacityBytes > 0) {
    // The volume's folder is part of the configuration, not a write of the
    // instrument's: made without passing the write hook.
    if (!detail::EnsureFsRoot()) return false;
    // The first result may predate the root folder, and mkdirat needs a directory descriptor
    // inside it.
    if (!detail::ResolveComponents(components, rp)) return false;
    if (::mkdirat(rp.DirFd(), rp.Leaf(), 0777) != 0) return detail::FailErrno();
    detail::NoteCreated(rp.DirFd(), rp.leaf);
    detail::Meta meta;
    meta.creation = GetLocalTime();
    detail::WriteMetaAt(rp.DirFd(), rp.leaf, meta);
  }
  // Capacity 0 drops the volume's entry; its folder and files stay.
  return detail::StoreVolume(detail::VolumeConfig{rp.components.front(), capacityBytes, blockSize});
}

}  // namespace plat::fs
