#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/fs/errors.h"
#include "platform/fs/fs.h"
#include "platform/fs/metadata.h"
#include "platform/fs/path_resolver.h"
#include "platform/fs/share_locks.h"
#include "platform/fs/volumes.h"
#include "platform/fs/write_hook.h"

namespace plat::fs {

using detail::Fail;
using detail::FailErrno;

struct File::Impl {
  int fd = -1;
  uint32_t access = 0;
  uint64_t position = 0;
  bool existed = false;
  WString instrumentPath;
  WString volume;

  ~Impl() {
    if (fd >= 0) ::close(fd);  // also drops this handle's sharing locks
  }
  uint64_t HostSize() const {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? uint64_t(st.st_size) : 0;
  }
};

File::File() : impl_(std::make_unique<Impl>()) {}
File::~File() = default;

std::unique_ptr<File> File::Open(WStringView path, uint32_t access, Disposition disposition,
                                 uint32_t share, uint32_t flags) {
  if ((access & ~uint32_t(kRead | kWrite)) != 0 || (share & ~uint32_t(kShareRead | kShareWrite)) != 0) {
    Fail(err::kInvalidParameter);
    return nullptr;
  }
  detail::ResolvedPath rp;
  if (!detail::Resolve(path, rp)) return nullptr;
  if (rp.IsRoot() || (rp.exists && !rp.IsFile())) {
    Fail(err::kAccessDenied);
    return nullptr;
  }
  if (!rp.parentExists) {
    Fail(err::kPathNotFound);
    return nullptr;
  }
  bool create = false;
  bool truncate = false;
  switch (disposition) {
    case Disposition::CreateNew:
      if (rp.exists) {
        Fail(err::kFileExists);
        return nullptr;
      }
      create = true;
      break;
    case Disposition::CreateAlways:
      create = !rp.exists;
      truncate = rp.exists;
      break;
    case Disposition::OpenExisting:
    case Disposition::TruncateExisting:
      if (!rp.exists) {
        Fail(err::kFileNotFound);
        return nullptr;
      }
      truncate = disposition == Disposition::TruncateExisting;
      if (truncate && !(access & kWrite)) {
        Fail(err::kInvalidParameter);
        return nullptr;
      }
      break;
    case Disposition::OpenAlways:
      create = !rp.exists;
      break;
  }
  if (rp.exists && detail::IsReadOnlyMode(rp.st) && ((access & kWrite) || truncate)) {
    Fail(err::kAccessDenied);
    return nullptr;
  }

  auto file = std::unique_ptr<File>(new File());
  Impl& f = *file->impl_;
  f.access = access;
  f.existed = rp.exists;
  f.instrumentPath = rp.InstrumentPath();
  f.volume = rp.Volume();

  // The descriptor is always readable: the sharing markers are read locks.
  int oflags = O_CLOEXEC | O_NOFOLLOW | (((access & kWrite) || truncate) ? O_RDWR : O_RDONLY);
  if (flags & kWriteThrough) oflags |= O_DSYNC;
  if (create) {
    detail::BeforeWrite(f.instrumentPath);
    f.fd = ::open(rp.host.c_str(), oflags | O_CREAT | O_EXCL, 0666);
    if (f.fd < 0 && errno == EEXIST && disposition != Disposition::CreateNew) {
      // Someone else created it in between: carry on as if it had been there.
      create = false;
      truncate = disposition == Disposition::CreateAlways;
      f.existed = true;
    }
  }
  if (f.fd < 0 && !create) f.fd = ::open(rp.host.c_str(), oflags);
  if (f.fd < 0) {
    FailErrno();
    return nullptr;
  }
  if (!detail::AcquireShare(f.fd, access, share)) return nullptr;

  if (create) {
    detail::Meta meta;
    meta.creation = GetLocalTime();
    detail::WriteMetaFd(f.fd, meta);  // best effort: without it the host's birth time is used
  } else if (truncate) {
    const uint64_t oldSize = f.HostSize();
    detail::BeforeWrite(f.instrumentPath);
    if (::ftruncate(f.fd, 0) != 0) {
      FailErrno();
      return nullptr;
    }
    detail::ChangeUsage(f.volume, oldSize, 0);
  }
  SetLastError(f.existed && (disposition == Disposition::CreateAlways ||
                             disposition == Disposition::OpenAlways)
                   ? err::kAlreadyExists
                   : err::kSuccess);
  return file;
}

bool File::Read(void* buffer, uint32_t size, uint32_t* bytesRead) {
  if (bytesRead) *bytesRead = 0;
  if (!(impl_->access & kRead)) return Fail(err::kAccessDenied);
  if (buffer == nullptr && size > 0) return Fail(err::kInvalidParameter);
  uint32_t done = 0;
  auto* out = static_cast<uint8_t*>(buffer);
  while (done < size) {
    const ssize_t n = ::pread(impl_->fd, out + done, size - done, off_t(impl_->position + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      impl_->position += done;
      if (bytesRead) *bytesRead = done;
      return FailErrno();
    }
    if (n == 0) break;  // end of file: a short read, not an error
    done += uint32_t(n);
  }
  impl_->position += done;
  if (bytesRead) *bytesRead = done;
  return true;
}

bool File::Write(const void* buffer, uint32_t size, uint32_t* bytesWritten) {
  if (bytesWritten) *bytesWritten = 0;
  if (!(impl_->access & kWrite)) return Fail(err::kAccessDenied);
  if (size == 0) return true;
  if (buffer == nullptr) return Fail(err::kInvalidParameter);
  detail::BeforeWrite(impl_->instrumentPath);
  const uint64_t oldSize = impl_->HostSize();
  const uint64_t end = impl_->position + size;
  const uint64_t newSize = std::max(oldSize, end);
  if (!detail::ChangeUsage(impl_->volume, oldSize, newSize)) return false;  // kDiskFull, nothing written
  uint32_t done = 0;
  const auto* in = static_cast<const uint8_t*>(buffer);
  while (done < size) {
    const ssize_t n = ::pwrite(impl_->fd, in + done, size - done, off_t(impl_->position + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int saved = errno;
      // The host ran out (or failed): take back what grew, so a failed
      // write leaves the file's length as it was.
      if (newSize > oldSize && ::ftruncate(impl_->fd, off_t(oldSize)) == 0) {
        detail::ChangeUsage(impl_->volume, newSize, oldSize);
      } else {
        detail::ChangeUsage(impl_->volume, newSize, impl_->HostSize());
      }
      errno = n == 0 ? ENOSPC : saved;
      return FailErrno();
    }
    done += uint32_t(n);
  }
  impl_->position = end;
  if (bytesWritten) *bytesWritten = done;
  return true;
}

bool File::Seek(int64_t offset, Origin origin, uint64_t* newPosition) {
  int64_t base = 0;
  switch (origin) {
    case Origin::Begin: base = 0; break;
    case Origin::Current: base = int64_t(impl_->position); break;
    case Origin::End: base = int64_t(impl_->HostSize()); break;
  }
  int64_t target = 0;
  if (__builtin_add_overflow(base, offset, &target) || target < 0) return Fail(err::kInvalidParameter);
  impl_->position = uint64_t(target);
  if (newPosition) *newPosition = impl_->position;
  return true;
}

uint64_t File::Position() const { return impl_->position; }
uint64_t File::Size() const { return impl_->HostSize(); }
bool File::Existed() const { return impl_->existed; }

bool File::SetEnd() {
  if (!(impl_->access & kWrite)) return Fail(err::kAccessDenied);
  const uint64_t oldSize = impl_->HostSize();
  const uint64_t newSize = impl_->position;
  if (newSize > uint64_t(INT64_MAX)) return Fail(err::kInvalidParameter);
  detail::BeforeWrite(impl_->instrumentPath);
  if (!detail::ChangeUsage(impl_->volume, oldSize, newSize)) return false;
  if (::ftruncate(impl_->fd, off_t(newSize)) != 0) {
    detail::ChangeUsage(impl_->volume, newSize, oldSize);
    return FailErrno();
  }
  return true;
}

bool File::Flush() {
  if (!(impl_->access & kWrite)) return true;
  return ::fdatasync(impl_->fd) == 0 ? true : FailErrno();
}

}  // namespace plat::fs
