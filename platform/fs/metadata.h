// What the host file system cannot keep for us: the instrument's attribute
// bits and the creation time, stored in a user extended attribute of the
// file (so it travels with renames and survives rewrites). Read-only is the
// host's write permission bits, so it is visible and kept by host tools too.
#pragma once

#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/kernel/clock.h"

namespace plat::fs::detail {

// The stored record, little-endian: magic, attribute bits (hidden, system,
// archive), creation time as eight 16-bit SystemTime fields.
constexpr size_t kMetaRecordSize = 4 + 4 + 8 * 2;
constexpr char kMetaXattrName[] = "user.ulmix.meta";
using MetaBytes = std::array<uint8_t, kMetaRecordSize>;
static_assert(sizeof(MetaBytes) == 24, "metadata record layout is fixed");
static_assert(sizeof(SystemTime) == 16, "SystemTime is eight 16-bit fields");

struct Meta {
  uint32_t attributes = 0;  // only the bits kept here (not read-only, not directory)
  std::optional<SystemTime> creation;
};

MetaBytes EncodeMeta(const Meta& meta);
std::optional<Meta> DecodeMeta(const uint8_t* data, size_t size);

// The entry leaf of the open folder dirFd; never follows a link.
Meta ReadMetaAt(int dirFd, const std::string& leaf);
Meta ReadMetaFd(int fd);
bool WriteMetaAt(int dirFd, const std::string& leaf, const Meta& meta);
bool WriteMetaFd(int fd, const Meta& meta);

bool IsReadOnlyMode(const struct stat& st);
bool SetReadOnlyModeAt(int dirFd, const std::string& leaf, bool readOnly);

// Host times as the instrument's local SystemTime.
SystemTime LocalTimeOf(const struct timespec& t);
SystemTime LastWriteTime(const struct stat& st);
// Stored creation time, else the host's birth time, else the last write.
SystemTime CreationTimeAt(int dirFd, const std::string& leaf, const struct stat& st);
// The same for an open file whose record is already read.
SystemTime CreationTimeFd(int fd, const Meta& meta, const struct stat& st);
// The same with the record already read and the birth time already known
// (a listing gets both with its one statx per entry).
SystemTime CreationTime(const Meta& meta, const struct statx* sx, const struct stat& st);

bool IsValidSystemTime(const SystemTime& t);

}  // namespace plat::fs::detail
