// Volumes with a configured capacity (DEVICE_ROOT/volumes.ini) and their
// usage: the sum of the volume's file sizes, each rounded up to whole blocks.
// The usage is walked once and then kept per process, updated by this
// process's own changes; GetDiskFreeSpace walks again, so changes by other
// processes show up there.
#pragma once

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
// Rounded usage of the folder tree leaf of dirFd, for the volume's block size.
uint64_t TreeUsage(WStringView volume, int dirFd, const std::string& leaf);

// Walks the volume afresh; nullopt when the volume is not configured.
std::optional<uint64_t> WalkUsage(const VolumeConfig& volume);

// volumes.ini text <-> configurations (tolerant reader: bad lines are skipped).
std::string FormatVolumesIni(const std::vector<VolumeConfig>& volumes);
std::vector<VolumeConfig> ParseVolumesIni(const std::string& text);

bool StoreVolume(const VolumeConfig& volume);  // adds, replaces or (capacity 0) removes

}  // namespace plat::fs::detail
