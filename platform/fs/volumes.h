// Volumes with a configured capacity (DEVICE_ROOT/volumes.ini) and their
// usage: the sum of the volume's file sizes, each rounded up to whole blocks.
// A process walks a volume once; from then on its usage is the walk plus the
// changes every process of the device root made through this layer since,
// summed in a small shared file (DEVICE_ROOT/fs-usage.shm). So free space is
// O(1) and still sees the other processes' writes. Files changed behind the
// layer's back (host tools) are seen by the next process's walk.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/text/text.h"

namespace plat::fs::detail {

struct VolumeConfig {
  WString name;  // the top-level folder as configured
  uint64_t capacity = 0;
  uint32_t blockSize = 512;
};

std::optional<VolumeConfig> FindVolume(WStringView topLevelFolder);

// A file on volume changes from oldSize to newSize bytes. Growth beyond the
// capacity fails with kDiskFull and records nothing; unconfigured volumes
// always succeed.
bool ChangeUsage(WStringView volume, uint64_t oldSize, uint64_t newSize);
// The same for a whole folder tree (moved between volumes): sizes already
// rounded to the volume's blocks (RoundedSize, TreeUsage).
bool ChangeUsageRounded(WStringView volume, uint64_t oldRounded, uint64_t newRounded);
uint64_t RoundedSize(WStringView volume, uint64_t size);
// Makes sure this process has counted volume (walked it once), so that a
// removal made next is counted against what was walked, not missed by it.
void EnsureUsageCounted(WStringView volume);
// Rounded usage of the folder tree leaf of dirFd, for the volume's block size.
uint64_t TreeUsage(WStringView volume, int dirFd, const std::string& leaf);

// Walks the volume afresh; nullopt when the volume is not configured.
std::optional<uint64_t> WalkUsage(const VolumeConfig& volume);
// The counted usage (O(1) after the first walk of the process).
std::optional<uint64_t> CountedUsage(const VolumeConfig& volume);

// volumes.ini text <-> configurations (tolerant reader: bad lines are skipped).
std::string FormatVolumesIni(const std::vector<VolumeConfig>& volumes);
std::vector<VolumeConfig> ParseVolumesIni(const std::string& text);

bool StoreVolume(const VolumeConfig& volume);  // adds, replaces or (capacity 0) removes

// How many folders any process of the device root has renamed or removed
// through this layer (kept in the shared usage file): a process holding
// handles of folders learns from a changed count that a path may now lead
// elsewhere, without a stat of each path. A folder's own rename or removal
// shows in its own stat too; a rename further up only in the count. Takes the usage lock,
// so it is never called under the folder index's lock (the usage walk takes
// that one under its own).
uint64_t FolderRenames();
void CountFolderRename();

// How often any process of the device root changed the entries of a folder
// through this layer (kept in the shared usage file too), one count per slot
// of folders hashed by device and inode: each change adds one once it is
// made. A process whose index of a folder is complete up to a count knows,
// from the count alone, that nobody else has added, removed or renamed an
// entry there since (folder_index.h). Null where the shared file cannot be
// mapped (the counts would not be shared). The table stays mapped for the
// life of the process, so a pointer taken here may be used under the folder
// index's lock. Takes the usage lock, like FolderRenames.
constexpr size_t kFolderChangeSlots = 256;
struct FolderCounts {
  uint64_t renames = 0;                      // FolderRenames()
  std::atomic<uint64_t>* changes = nullptr;  // kFolderChangeSlots counts, or null
};
FolderCounts SharedFolderCounts();

}  // namespace plat::fs::detail
