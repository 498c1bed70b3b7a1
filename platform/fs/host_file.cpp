/*
 * Reads host files under a byte bound. Both public readers go through ReadBounded, which opens,
 * checks the file type, reads and closes, and reports an overrun through *more rather than as a
 * failure. The prefix reader passes that flag on, while the whole-file reader turns it into an
 * error naming the bound. Failure messages are built by Fail.
 */
#include "platform/fs/host_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace plat::fs {
namespace {

std::string Reason(const std::filesystem::path& file, const std::string& why) {
  return (file.empty() ? std::string("''") : file.string()) + ": " + why;
}

std::string WithArticle(const char* kind) {
  // The kind[0] test matters because strchr also finds the terminating zero, so an empty kind
  // would otherwise count as a vowel.
  const bool vowel = kind[0] && std::strchr("AEIOUaeiou", kind[0]) != nullptr;
  return (vowel ? "an " : "a ") + std::string(kind);
}

bool Fail(std::string* error, const std::filesystem::path& file, const std::string& why) {
  if (error) *error = Reason(file, why);
  return false;
}

// Reads up to limit + 1 bytes: one more than the bound tells that the file goes on.
bool ReadBounded(const std::filesystem::path& file, const HostFileLimit& limit, bool whole, std::string* out,
                 bool* more, std::string* error) {
  out->clear();
  *more = false;
  if (file.empty()) return Fail(error, file, "an empty name is no file");
  // Without O_NONBLOCK, opening a FIFO nobody writes to would wait for ever.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    const int e = errno;
    return Fail(error, file, e == ENOENT ? "does not exist" : std::strerror(e));
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // Copied before close, which may overwrite errno.
    const int e = errno;
    ::close(fd);
    return Fail(error, file, std::strerror(e));
  }
  // Opening a folder read-only succeeds, so it has to be caught here rather than by the open.
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return Fail(error, file, "is a folder, not " + WithArticle(limit.kind));
  }
  if (!S_ISREG(st.st_mode) && limit.regularOnly) {
    ::close(fd);
    return Fail(error, file, "is not a regular file (" + WithArticle(limit.kind) + " is one)");
  }
  // Back to blocking reads: a pipe whose writer is slow would otherwise fail with EAGAIN instead
  // of waiting.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  if (whole && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) > limit.maxBytes) {
    // Checked before the read: nothing of a file too large is read for nothing.
    ::close(fd);
    *more = true;
    return true;
  }
  const uint64_t want = limit.maxBytes + 1;
  // Only a size hint; the loop below decides how much is read, even if the file grows meanwhile.
  if (S_ISREG(st.st_mode)) out->reserve(static_cast<size_t>(std::min<uint64_t>(want, uint64_t(st.st_size))));
  char buffer[65536];
  while (out->size() < want) {
    // With maxBytes 100000, want is 100001: full reads ask for 65536 bytes, then 34465.
    const size_t room = static_cast<size_t>(std::min<uint64_t>(sizeof buffer, want - out->size()));
    const ssize_t n = ::read(fd, buffer, room);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int e = errno;
      ::close(fd);
      out->clear();
      return Fail(error, file, std::strerror(e));
    }
    if (n == 0) break;
    out->append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  if (out->size() > limit.maxBytes) {
    // Drops the extra probe byte, so the caller gets exactly maxBytes.
    out->resize(static_cast<size_t>(limit.maxBytes));
    *more = true;
  }
  return true;
}

}  // namespace

std::string ByteCountText(uint64_t bytes) {
  // Only exact multiples take the larger unit: 1572864 gives "1536 KiB", 1500 gives "1500 bytes".
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

bool ReadHostFilePrefix(const std::filesystem::path& file, const HostFileLimit& limit, std::string* out,
                        bool* more, std::string* error) {
  return ReadBounded(file, limit, false, out, more, error);
}

bool ReadHostFile(const std::filesystem::path& file, const HostFileLimit& limit, std::string* out,
                  std::string* error) {
  bool more = false;
  if (!ReadBounded(file, limit, true, out, &more, error)) return false;
  if (more) {
    // A device or pipe may have left a truncated prefix here.
    out->clear();
    return Fail(
        error, file,
        "larger than " + ByteCountText(limit.maxBytes) + ", the bound for " + WithArticle(limit.kind));
  }
  return true;
}

}  // namespace plat::fs
