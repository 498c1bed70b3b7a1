// Requests of the storage device "DSK1:" (the internal flash) and its
// partitions. The instrument's storage manager is reached through these two
// queries; the partition is named in the request (e.g. u"Part00").
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat::devio::storage {

// No input; output StoreInfo.
constexpr uint32_t kIoctlGetStoreInfo = 0x00071C00;
// Input: PartitionName; output PartitionInfo. Fails (kFileNotFound) when the
// store has no partition of that name.
constexpr uint32_t kIoctlGetPartitionInfo = 0x00071C04;

struct StoreInfo {
  uint64_t totalSectors;    // 0
  uint32_t bytesPerSector;  // 8
  uint32_t partitionCount;  // 12
  char16_t deviceName[32];  // 16: e.g. u"DSK1:"
};
static_assert(offsetof(StoreInfo, deviceName) == 16 && sizeof(StoreInfo) == 80);

struct PartitionName {
  char16_t name[32];  // zero-terminated
};
static_assert(sizeof(PartitionName) == 64);

struct PartitionInfo {
  uint64_t sectors;         // 0
  uint32_t fileSystemType;  // 8
  uint32_t mounted;         // 12: 1 when mounted
  char16_t volumeName[32];  // 16: e.g. u"\\NAND Flash"
};
static_assert(offsetof(PartitionInfo, volumeName) == 16 && sizeof(PartitionInfo) == 80);

}  // namespace plat::devio::storage
