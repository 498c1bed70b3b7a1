/*
 * Stores attribute bits and an optional creation time as a fixed 24-byte record in an extended
 * attribute, and derives file times and read-only state from it and from the host's stat data.
 * EncodeMeta and DecodeMeta define the record, and the ReadMeta and WriteMeta functions move it by
 * folder and name or by open descriptor. The creation time functions take the stored value first,
 * then the birth time, then the last write time.
 */
#include "platform/fs/metadata.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <limits>

#include "platform/fs/errors.h"
#include "platform/fs/path_resolver.h"
#include "platform/kernel/calendar.h"
#include "platform/kernel/error.h"

namespace plat::fs::detail {
namespace {

constexpr const char* kXattrName = kMetaXattrName;
constexpr uint32_t kMagic = 0x31544D55;             // "UMT1"
constexpr uint32_t kCreationPresent = 0x80000000u;  // flag inside the stored attribute word

// Writing byte by byte fixes the record's byte order whatever the host's own is.
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint16_t Get16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t Get32(const uint8_t* p) {
  // Each byte is widened before the shift, as a promoted int would overflow for a top byte of 0x80
  // or more.
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

MetaBytes EncodeMeta(const Meta& meta) {
  MetaBytes b{};
  Put32(&b[0], kMagic);
  // The top bit belongs to the flag, so a caller's own bit there is dropped. Attributes 0x22 with
  // a creation time are stored as 0x80000022.
  Put32(&b[4], (meta.attributes & ~kCreationPresent) | (meta.creation ? kCreationPresent : 0));
  const SystemTime t = meta.creation.value_or(SystemTime{});
  const uint16_t fields[8] = {t.year, t.month,  t.dayOfWeek, t.day,
                              t.hour, t.minute, t.second,    t.milliseconds};
  // The order of fields is part of the format and must match DecodeMeta: day, at i = 3, takes
  // bytes 14 and 15.
  for (int i = 0; i < 8; ++i) Put16(&b[8 + 2 * i], fields[i]);
  return b;
}

std::optional<Meta> DecodeMeta(const uint8_t* data, size_t size) {
  // The size is tested first, so a short buffer is never read for the magic.
  if (size != kMetaRecordSize || Get32(data) != kMagic) return std::nullopt;
  Meta meta;
  const uint32_t word = Get32(data + 4);
  meta.attributes = word & ~kCreationPresent;
  if (word & kCreationPresent) {
    SystemTime t;
    uint16_t* fields[8] = {&t.year, &t.month,  &t.dayOfWeek, &t.day,
                           &t.hour, &t.minute, &t.second,    &t.milliseconds};
    for (int i = 0; i < 8; ++i) *fields[i] = Get16(data + 8 + 2 * i);
    meta.creation = t;
  }
  return meta;
}

Meta ReadMetaAt(int dirFd, const std::string& leaf) {
  // A 25-byte value fits and is then refused by its size; a longer one makes the call fail. Both
  // end as an empty Meta.
  uint8_t buffer[kMetaRecordSize + 1];
  // A listing reads this for every entry: the path is put together on the
  // stack (host names are at most 255 bytes).
  char path[64 + 256];
  const ssize_t n = FdEntryPathInto(dirFd, leaf, path, sizeof path)
                        ? ::lgetxattr(path, kXattrName, buffer, sizeof buffer)
                        : ::lgetxattr(FdEntryPath(dirFd, leaf).c_str(), kXattrName, buffer, sizeof buffer);
  // A missing attribute and a failed read look the same to the caller: no bits and no creation
  // time.
  if (n < 0) return Meta{};
  return DecodeMeta(buffer, static_cast<size_t>(n)).value_or(Meta{});
}

Meta ReadMetaFd(int fd) {
  uint8_t buffer[kMetaRecordSize + 1];
  const ssize_t n = ::fgetxattr(fd, kXattrName, buffer, sizeof buffer);
  if (n < 0) return Meta{};
  return DecodeMeta(buffer, static_cast<size_t>(n)).value_or(Meta{});
}

// Replaces the whole record, so the caller passes the attributes and creation time it wants kept,
// not just the changed one.
bool WriteMetaAt(int dirFd, const std::string& leaf, const Meta& meta) {
  const MetaBytes b = EncodeMeta(meta);
  if (::lsetxattr(FdEntryPath(dirFd, leaf).c_str(), kXattrName, b.data(), b.size(), 0) == 0) return true;
  if (errno != EACCES) return FailErrno();
  // Without root, a file without write permission refuses new attributes:
  // lend it the permission for the moment of the change, on a handle of the
  // file itself (never through a name a link could have replaced).
  Fd fd(::openat(dirFd, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  // O_NOFOLLOW makes the open fail on a link, and O_NONBLOCK keeps it from waiting on a FIFO.
  if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0) return FailErrno();
  // Mode 0444 becomes 0644 for the write and goes back to 0444 below, whether or not the write
  // worked.
  if (::fchmod(fd.Get(), (st.st_mode & 07777) | S_IWUSR) != 0) return FailErrno();
  const int rc = ::fsetxattr(fd.Get(), kXattrName, b.data(), b.size(), 0);
  // Restoring the mode may overwrite errno, which FailErrno needs from the attribute write.
  const int saved = errno;
  ::fchmod(fd.Get(), st.st_mode & 07777);
  errno = saved;
  return rc == 0 ? true : FailErrno();
}

bool WriteMetaFd(int fd, const Meta& meta) {
  const MetaBytes b = EncodeMeta(meta);
  return ::fsetxattr(fd, kXattrName, b.data(), b.size(), 0) == 0 ? true : FailErrno();
}

bool IsReadOnlyMode(const struct stat& st) {
  // One write bit for owner, group or others is enough to count as writable.
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

bool SetReadOnlyModeAt(int dirFd, const std::string& leaf, bool readOnly) {
  struct stat st {};
  if (::fstatat(dirFd, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return FailErrno();
  if (S_ISLNK(st.st_mode)) return Fail(err::kAccessDenied);
  mode_t mode = st.st_mode & 07777;
  // Setting clears all three write bits, but clearing gives back only the owner's: 0664 goes to
  // 0444 and then to 0644.
  mode = readOnly ? (mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
  if (mode == (st.st_mode & 07777)) return true;
  // Never through a link: one planted after the check is refused too.
  return ::fchmodat(dirFd, leaf.c_str(), mode, AT_SYMLINK_NOFOLLOW) == 0 ? true : FailErrno();
}

SystemTime LocalTimeOf(const struct timespec& t) {
  // Files of a folder were mostly written within the same few seconds, and
  // the host's conversion takes the zone's lock each time: the last second
  // converted is kept.
  thread_local time_t lastSecond = std::numeric_limits<time_t>::min();
  thread_local SystemTime lastTime;
  // The kept value has whole seconds only; the milliseconds are filled in on each call, so
  // 123456789 ns gives 123.
  if (t.tv_sec != lastSecond) {
    lastTime = plat::detail::HostLocalTime(t.tv_sec, 0);
    lastSecond = t.tv_sec;
  }
  SystemTime out = lastTime;
  out.milliseconds = static_cast<uint16_t>(t.tv_nsec / 1000000);
  return out;
}

SystemTime LastWriteTime(const struct stat& st) {
  return LocalTimeOf(st.st_mtim);
}

SystemTime CreationTimeAt(int dirFd, const std::string& leaf, const struct stat& st) {
  const Meta meta = ReadMetaAt(dirFd, leaf);
  // A stored time spares the statx call.
  if (meta.creation) return *meta.creation;
  struct statx sx {};
  const bool known = ::statx(dirFd, leaf.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &sx) == 0;
  return CreationTime(meta, known ? &sx : nullptr, st);
}

SystemTime CreationTimeFd(int fd, const Meta& meta, const struct stat& st) {
  if (meta.creation) return *meta.creation;
  struct statx sx {};
  // The empty path with AT_EMPTY_PATH asks about the descriptor itself, so a rename meanwhile does
  // not matter.
  const bool known = ::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx) == 0;
  return CreationTime(meta, known ? &sx : nullptr, st);
}

SystemTime CreationTime(const Meta& meta, const struct statx* sx, const struct stat& st) {
  if (meta.creation) return *meta.creation;
  // statx can succeed on a file system that has no birth time, so the mask has to be checked as
  // well as the pointer.
  if (sx != nullptr && (sx->stx_mask & STATX_BTIME)) {
    struct timespec t {};
    t.tv_sec = sx->stx_btime.tv_sec;
    t.tv_nsec = sx->stx_btime.tv_nsec;
    return LocalTimeOf(t);
  }
  return LastWriteTime(st);
}

bool IsValidSystemTime(const SystemTime& t) {
  // Fields are tested one at a time and dayOfWeek is not looked at. A time with all fields zero
  // fails on the year.
  return t.year >= 1601 && t.year <= 30827 && t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31 &&
         t.hour < 24 && t.minute < 60 && t.second < 60 && t.milliseconds < 1000;
}

}  // namespace plat::fs::detail
