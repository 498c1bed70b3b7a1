#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <memory>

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

namespace {
// An open for File::ReadAll: the descriptor and its sharing markers only.
constexpr uint32_t kBytesOnly = 1u << 30;
// The descriptor was opened for writing although the handle only reads: a
// handle that shares nothing then marks and tests in one lock call.
constexpr uint32_t kWritableFd = 1u << 29;

// A descriptor that cannot be had for writing (a read-only file or device
// root): the reader opens it for reading only and takes the usual markers.
bool NotWritable(int error) {
  return error == EACCES || error == EROFS || error == EPERM || error == ETXTBSY || error == EISDIR;
}
}  // namespace

struct File::Impl {
  int fd = -1;
  uint32_t access = 0;
  uint64_t position = 0;
  bool existed = false;
  bool writeThrough = false;  // O_DSYNC: every write is durable when it returns
  size_t volumeLength = 0;    // the path's first component, the volume

  // "\NAND Flash\LogFiles\Trace.log", as stored. Held in place when it
  // fits, as nearly every path does: a log opens its file for each line,
  // and the path is no reason to allocate each time.
  static constexpr size_t kPathInPlace = 160;
  size_t pathLength = 0;
  WChar pathInPlace[kPathInPlace];
  WString pathOnHeap;

  void SetPath(WStringView path) {
    pathLength = path.size();
    if (pathLength <= kPathInPlace) {
      std::copy(path.begin(), path.end(), pathInPlace);
    } else {
      pathOnHeap.assign(path);
    }
  }
  WStringView InstrumentPath() const {
    return pathLength <= kPathInPlace ? WStringView(pathInPlace, pathLength) : WStringView(pathOnHeap);
  }
  WStringView Volume() const { return InstrumentPath().substr(1, volumeLength); }

  bool sizeKnown = false;  // size is ours to track (others cannot write)
  uint64_t size = 0;

  ~Impl() {
    if (fd >= 0) ::close(fd);  // also drops this handle's sharing locks
  }
  uint64_t HostSize() const {
    if (sizeKnown) return size;
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? uint64_t(st.st_size) : 0;
  }
};

// Not value-initialised: the path buffer is written before it is read.
File::File() : impl_(new Impl) {}
File::~File() = default;

namespace {

// Opens an existing leaf of rp.dir by its stored name (exact spelling first,
// then a case variant); -1 with errno ENOENT when there is none.
int OpenExisting(detail::ResolvedPath& rp, int oflags, bool* gone) {
  int fd = ::openat(rp.DirFd(), rp.Leaf(), oflags);
  if (fd >= 0 || errno != ENOENT) return fd;
  std::string stored;
  if (!detail::FindFolded(rp.DirFd(), rp.components.back(), stored, gone)) {
    errno = ENOENT;
    return -1;
  }
  fd = ::openat(rp.DirFd(), stored.c_str(), oflags);
  if (fd >= 0) {
    rp.leaf = stored;
    rp.components.back() = Utf8ToWide(stored);
  }
  return fd;
}

// A path of plain ASCII names, split in one pass without a vector of
// components: its host form relative to the root ("LogFiles/Trace.log") and
// its instrument form ("\LogFiles\Trace.log"). Anything else (no name at
// all, "." or "..", a character names may not hold, other scripts, a path
// longer than the buffer) is left to SplitPath, which also says what is
// wrong with it.
struct PlainPath {
  char rel[1024];
  WChar instrument[sizeof rel];
  size_t instrumentLength = 0;
  size_t volumeLength = 0;
};

// The characters a plain name may hold: printable ASCII but for the ones
// the instrument forbids (and the wildcards).
constexpr std::array<bool, 128> kPlainChar = [] {
  std::array<bool, 128> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[size_t(c)] = true;
  for (const char c : {'<', '>', ':', '"', '|', '?', '*'}) plain[static_cast<unsigned char>(c)] = false;
  return plain;
}();

bool SplitPlain(WStringView path, PlainPath& out) {
  WChar* const instrument = out.instrument;
  size_t n = 0, m = 0, part = 0, parts = 0;
  // A name just ended at n: "." and ".." are for SplitPath to judge.
  auto plainName = [&] {
    if (part == 1 && out.rel[n - 1] == '.') return false;
    if (part == 2 && out.rel[n - 1] == '.' && out.rel[n - 2] == '.') return false;
    if (++parts == 1) out.volumeLength = part;
    part = 0;
    return true;
  };
  for (const WChar c : path) {
    if (c == u'\\' || c == u'/') {
      if (part > 0 && !plainName()) return false;
      continue;
    }
    if (c >= 0x80 || !kPlainChar[c]) return false;
    if (n + 2 >= sizeof out.rel) return false;
    if (part == 0) {
      if (n > 0) out.rel[n++] = '/';
      instrument[m++] = u'\\';
    }
    out.rel[n++] = char(c);
    instrument[m++] = c;
    ++part;
  }
  if (part > 0 && !plainName()) return false;
  if (n == 0) return false;
  out.rel[n] = '\0';
  out.instrumentLength = m;
  return true;
}

}  // namespace

PreparedPath::PreparedPath(WStringView path) : path_(path) {
  PlainPath plain;
  if (!SplitPlain(path, plain)) return;
  rel_ = plain.rel;
  instrument_.assign(plain.instrument, plain.instrumentLength);
  volumeLength_ = plain.volumeLength;
}

std::unique_ptr<File> File::Open(WStringView path, uint32_t access, Disposition disposition, uint32_t share,
                                 uint32_t flags) {
  PlainPath plain;
  if (disposition == Disposition::CreateNew || !SplitPlain(path, plain)) {
    return OpenSplit(path, nullptr, {}, 0, access, disposition, share, flags);
  }
  return OpenSplit(path, plain.rel, WStringView(plain.instrument, plain.instrumentLength), plain.volumeLength,
                   access, disposition, share, flags);
}

std::unique_ptr<File> File::Open(const PreparedPath& path, uint32_t access, Disposition disposition,
                                 uint32_t share, uint32_t flags) {
  return OpenSplit(path.path_, path.rel_.empty() ? nullptr : path.rel_.c_str(), path.instrument_,
                   path.volumeLength_, access, disposition, share, flags);
}

std::unique_ptr<File> File::OpenSplit(WStringView path, const char* rel, WStringView instrument,
                                      size_t volumeLength, uint32_t access, Disposition disposition,
                                      uint32_t share, uint32_t flags) {
  if ((access & ~uint32_t(kRead | kWrite)) != 0 || (share & ~uint32_t(kShareRead | kShareWrite)) != 0) {
    Fail(err::kInvalidParameter);
    return nullptr;
  }
  if ((disposition == Disposition::TruncateExisting) && !(access & kWrite)) {
    Fail(err::kInvalidParameter);
    return nullptr;
  }
  // An existing file named as stored (the usual open of a log or a
  // configuration file) is opened in one call, straight from the path.
  int first = 0;
  bool tryExact = disposition != Disposition::CreateNew;
  if (tryExact && rel != nullptr) {
    tryExact = false;  // tried here
    int oflags = OpenFlagsFor(access, disposition, flags);
    detail::Fd fd;
    // A whole-file read that shares nothing conflicts with every other
    // handle, as a writer that shares nothing does: on a descriptor open
    // for writing, one write lock over the markers says so in one call.
    if ((flags & kBytesOnly) && share == kShareNone && (oflags & O_ACCMODE) == O_RDONLY) {
      // A reader of many files (a verify of a store) opens each in its
      // folder's held handle: one name to look up, not the whole path.
      const int writable = (oflags & ~O_ACCMODE) | O_RDWR;
      int got = -1;
      fd = detail::Fd(
          detail::OpenInHeldFolder(rel, writable, &got) ? got : detail::OpenRelativeBeneath(rel, writable));
      if (fd.Valid()) flags |= kWritableFd;
      if (!fd.Valid() && !NotWritable(errno)) oflags = -1;  // missing or another case: the careful way
    }
    if (!fd.Valid() && oflags >= 0) fd = detail::Fd(detail::OpenRelativeBeneath(rel, oflags));
    if (fd.Valid()) {
      std::unique_ptr<File> file;
      switch (
          Finish(std::move(fd), access, disposition, share, flags, false, instrument, volumeLength, file)) {
        case 0:
          return file;
        case 1:
          return nullptr;
        default:
          first = 1;  // changed under us: again, the careful way
          break;
      }
    }
  }
  std::vector<WString> components;
  if (!detail::SplitPath(path, components)) return nullptr;
  if (components.empty()) {
    Fail(err::kAccessDenied);
    return nullptr;
  }
  // A file that another handle deletes or replaces between our open and our
  // sharing markers is opened again; a folder removed under the cached
  // handles is looked up again from a fresh root.
  for (int attempt = first; attempt < 8; ++attempt) {
    std::unique_ptr<File> file;
    switch (OpenOnce(components, access, disposition, share, flags, attempt > 0, tryExact, file)) {
      case 0:
        return file;
      case 1:
        return nullptr;
      default:
        break;
    }
  }
  Fail(err::kSharingViolation);
  return nullptr;
}

namespace {

bool Writes(uint32_t access, Disposition disposition) {
  return (access & kWrite) || disposition == Disposition::TruncateExisting ||
         disposition == Disposition::CreateAlways;
}

}  // namespace

int File::OpenFlagsFor(uint32_t access, Disposition disposition, uint32_t flags) {
  // The descriptor is always readable: the sharing markers are read locks.
  // O_NONBLOCK: a FIFO planted in the tree must not hang the opener.
  int oflags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (Writes(access, disposition) ? O_RDWR : O_RDONLY);
  if ((flags & kWriteThrough) && detail::HostSyncs()) oflags |= O_DSYNC;
  return oflags;
}

int File::OpenOnce(const std::vector<WString>& components, uint32_t access, Disposition disposition,
                   uint32_t share, uint32_t flags, bool recheck, bool tryExact,
                   std::unique_ptr<File>& result) {
  constexpr int kFailed = 1, kAgain = 2;
  const bool wantsCreate =
      disposition != Disposition::OpenExisting && disposition != Disposition::TruncateExisting;
  const int oflags = OpenFlagsFor(access, disposition, flags);

  detail::ResolvedPath rp;
  bool gone = false;
  bool created = false;
  detail::Fd fd;
  // An existing file named as stored is opened in one call (unless Open
  // tried that already); anything else takes the way through its folder.
  if (!recheck && tryExact && disposition != Disposition::CreateNew)
    fd = detail::Fd(detail::OpenExactBeneath(components, oflags));
  if (fd.Valid()) {
    rp.components = components;
  } else {
    if (!detail::ResolveParent(components, rp, recheck)) return kFailed;
    if (!rp.parentExists) {
      Fail(err::kPathNotFound);
      return kFailed;
    }
  }
  if (fd.Valid()) {
    // found at once
  } else if (wantsCreate) {
    // The folder's index says whether the name exists in any case; a new
    // file is then made with O_EXCL, so one made meanwhile is not replaced.
    std::string stored;
    const bool known = detail::FindFolded(rp.DirFd(), rp.components.back(), stored, &gone);
    if (gone) return kAgain;
    if (known) {
      rp.leaf = stored;
      rp.components.back() = Utf8ToWide(stored);
    }
    if (!known) {
      detail::BeforeWrite(rp.InstrumentPath());
      fd = detail::Fd(::openat(rp.DirFd(), rp.Leaf(), oflags | O_CREAT | O_EXCL, 0666));
      if (fd.Valid()) {
        created = true;
        detail::NoteCreated(rp);
      } else if (errno != EEXIST) {
        if (errno == ENOENT) return kAgain;  // the folder went away meanwhile
        FailErrno();
        return kFailed;
      }
    }
    if (!fd.Valid()) {
      if (disposition == Disposition::CreateNew) {
        Fail(err::kFileExists);
        return kFailed;
      }
      fd = detail::Fd(::openat(rp.DirFd(), rp.Leaf(), oflags));
      if (!fd.Valid() && errno == ENOENT) return kAgain;  // deleted meanwhile
    }
  } else {
    fd = detail::Fd(OpenExisting(rp, oflags, &gone));
    if (gone) return kAgain;
    if (!fd.Valid() && errno == ENOENT) {
      Fail(err::kFileNotFound);
      return kFailed;
    }
  }
  if (!fd.Valid()) {
    if (errno == ELOOP || errno == EISDIR) {
      Fail(err::kAccessDenied);
    } else {
      FailErrno();
    }
    return kFailed;
  }
  const size_t volumeLength = rp.components.empty() ? 0 : rp.components.front().size();
  return Finish(std::move(fd), access, disposition, share, flags, created, rp.InstrumentPath(), volumeLength,
                result);
}

int File::Finish(detail::Fd fd, uint32_t access, Disposition disposition, uint32_t share, uint32_t flags,
                 bool created, WStringView instrumentPath, size_t volumeLength,
                 std::unique_ptr<File>& result) {
  constexpr int kDone = 0, kFailed = 1, kAgain = 2;
  const bool writes = Writes(access, disposition);
  if (!detail::AcquireShare(fd.Get(), access, share, (access & kWrite) || (flags & kWritableFd)))
    return kFailed;
  if (flags & kBytesOnly) {
    // Read from its start and closed again: its size comes from the reads,
    // and a file replaced meanwhile gives the bytes it had when opened.
    auto file = std::unique_ptr<File>(new File());
    file->impl_->access = access;
    file->impl_->existed = true;
    file->impl_->SetPath(instrumentPath);
    file->impl_->volumeLength = volumeLength;
    file->impl_->fd = fd.Release();
    result = std::move(file);
    return kDone;
  }
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) {
    FailErrno();
    return kFailed;
  }
  if (!S_ISREG(st.st_mode)) {
    Fail(err::kAccessDenied);
    return kFailed;
  }
  if (st.st_nlink == 0) return kAgain;  // deleted or replaced before our markers stood
  if (!created && detail::IsReadOnlyMode(st) && writes) {
    Fail(err::kAccessDenied);
    return kFailed;
  }

  auto file = std::unique_ptr<File>(new File());
  Impl& f = *file->impl_;
  f.access = access;
  f.existed = !created;
  f.writeThrough = (flags & kWriteThrough) != 0;
  f.SetPath(instrumentPath);
  f.volumeLength = volumeLength;
  // Nobody else can change the length of a file whose writes we deny.
  f.sizeKnown = !(share & kShareWrite);
  f.size = uint64_t(st.st_size);

  if (created) {
    detail::Meta meta;
    meta.creation = GetLocalTime();
    detail::WriteMetaFd(fd.Get(), meta);  // best effort: without it the host's birth time is used
  } else if (disposition == Disposition::CreateAlways || disposition == Disposition::TruncateExisting) {
    const uint64_t oldSize = uint64_t(st.st_size);
    detail::BeforeWrite(f.InstrumentPath());
    detail::ShadowBeforeChange(fd.Get());
    if (::ftruncate(fd.Get(), 0) != 0) {
      FailErrno();
      return kFailed;
    }
    f.size = 0;
    detail::ChangeUsage(f.Volume(), oldSize, 0);
  }
  f.fd = fd.Release();
  SetLastError(f.existed &&
                       (disposition == Disposition::CreateAlways || disposition == Disposition::OpenAlways)
                   ? err::kAlreadyExists
                   : err::kSuccess);
  result = std::move(file);
  return kDone;
}

bool File::ReadAll(WStringView path, uint32_t share, std::vector<uint8_t>& out, size_t sizeHint,
                   uint64_t maxBytes) {
  out.clear();
  auto file = Open(path, kRead, Disposition::OpenExisting, share, kBytesOnly);
  if (!file) return false;
  const int fd = file->impl_->fd;
  // The first read goes to a buffer of the thread's, so that the room for a
  // file of unknown size is not cleared for every file; one byte more than
  // the hint: a read that stops short of it has met the end.
  constexpr size_t kScratch = 64 * 1024;
  static thread_local std::unique_ptr<uint8_t[]> scratch =
      std::make_unique_for_overwrite<uint8_t[]>(kScratch);
  size_t room = size_t(std::min<uint64_t>(std::max<size_t>(sizeHint, 1), maxBytes)) + 1;
  if (room <= kScratch) {
    ssize_t n;
    do {
      n = ::pread(fd, scratch.get(), room, 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return errno == EISDIR ? Fail(err::kAccessDenied) : FailErrno();
    out.assign(scratch.get(), scratch.get() + n);
    if (size_t(n) < room) return true;
  }
  size_t done = out.size();
  for (;;) {
    if (done > maxBytes) {
      out.clear();
      return Fail(err::kNotEnoughMemory);
    }
    if (done > 0) {
      // Larger than the room: its size, asked for once, gives the rest's.
      struct stat st {};
      const uint64_t size = ::fstat(fd, &st) == 0 ? uint64_t(st.st_size) : 0;
      room = size_t(std::min<uint64_t>(std::max<uint64_t>(size, 2 * room), maxBytes)) + 1;
    }
    out.resize(room);
    const ssize_t n = ::pread(fd, out.data() + done, room - done, off_t(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      out.clear();
      return errno == EISDIR ? Fail(err::kAccessDenied) : FailErrno();
    }
    done += size_t(n);
    if (done < room) break;
  }
  out.resize(done);
  return true;
}

bool File::Read(void* buffer, uint32_t size, uint32_t* bytesRead) {
  if (bytesRead) *bytesRead = 0;
  if (!(impl_->access & kRead)) return Fail(err::kAccessDenied);
  if (buffer == nullptr && size > 0) return Fail(err::kInvalidParameter);
  uint32_t done = 0;
  auto* out = static_cast<uint8_t*>(buffer);
  // With writes denied to everyone else the length is ours to know: the
  // end is not asked for again (a reader of a whole file would otherwise
  // make two more calls to learn it).
  const bool endKnown = impl_->sizeKnown;
  while (done < size && !(endKnown && impl_->position + done >= impl_->size)) {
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
  const uint64_t ordinal = detail::BeforeWrite(impl_->InstrumentPath());
  const uint64_t oldSize = impl_->HostSize();
  const uint64_t end = impl_->position + size;
  const uint64_t newSize = std::max(oldSize, end);
  if (!detail::ChangeUsage(impl_->Volume(), oldSize, newSize)) return false;  // kDiskFull, nothing written
  if (!impl_->writeThrough) detail::ShadowBeforeChange(impl_->fd);
  // A torn write: only the first reach bytes get there before the cut.
  const auto reach = uint32_t(detail::TornWriteLimit(ordinal, impl_->InstrumentPath(), size));
  uint32_t done = 0;
  const auto* in = static_cast<const uint8_t*>(buffer);
  while (done < reach) {
    const ssize_t n = ::pwrite(impl_->fd, in + done, reach - done, off_t(impl_->position + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int saved = errno;
      // The host ran out (or failed): take back what grew, so a failed
      // write leaves the file's length as it was.
      if (newSize > oldSize && ::ftruncate(impl_->fd, off_t(oldSize)) == 0) {
        detail::ChangeUsage(impl_->Volume(), newSize, oldSize);
      } else {
        impl_->sizeKnown = false;
        detail::ChangeUsage(impl_->Volume(), newSize, impl_->HostSize());
      }
      errno = n == 0 ? ENOSPC : saved;
      return FailErrno();
    }
    done += uint32_t(n);
  }
  if (reach < size) PowerCut();
  impl_->position = end;
  impl_->size = newSize;
  if (bytesWritten) *bytesWritten = done;
  return true;
}

bool File::Seek(int64_t offset, Origin origin, uint64_t* newPosition) {
  int64_t base = 0;
  switch (origin) {
    case Origin::Begin:
      base = 0;
      break;
    case Origin::Current:
      base = int64_t(impl_->position);
      break;
    case Origin::End:
      base = int64_t(impl_->HostSize());
      break;
  }
  int64_t target = 0;
  if (__builtin_add_overflow(base, offset, &target) || target < 0) return Fail(err::kInvalidParameter);
  impl_->position = uint64_t(target);
  if (newPosition) *newPosition = impl_->position;
  return true;
}

uint64_t File::Position() const {
  return impl_->position;
}
uint64_t File::Size() const {
  return impl_->HostSize();
}
bool File::Existed() const {
  return impl_->existed;
}

bool File::SetEnd() {
  if (!(impl_->access & kWrite)) return Fail(err::kAccessDenied);
  const uint64_t oldSize = impl_->HostSize();
  const uint64_t newSize = impl_->position;
  if (newSize > uint64_t(INT64_MAX)) return Fail(err::kInvalidParameter);
  detail::BeforeWrite(impl_->InstrumentPath());
  if (!detail::ChangeUsage(impl_->Volume(), oldSize, newSize)) return false;
  detail::ShadowBeforeChange(impl_->fd);
  if (::ftruncate(impl_->fd, off_t(newSize)) != 0) {
    detail::ChangeUsage(impl_->Volume(), newSize, oldSize);
    return FailErrno();
  }
  impl_->size = newSize;
  return true;
}

bool File::SetCreationTime(const SystemTime& creation) {
  if (!detail::IsValidSystemTime(creation)) return Fail(err::kInvalidParameter);
  if (!(impl_->access & kWrite)) return Fail(err::kAccessDenied);
  detail::Meta meta;
  uint8_t buffer[detail::kMetaRecordSize + 1];
  const ssize_t n = ::fgetxattr(impl_->fd, detail::kMetaXattrName, buffer, sizeof buffer);
  if (n > 0) meta = detail::DecodeMeta(buffer, size_t(n)).value_or(detail::Meta{});
  meta.creation = creation;
  return detail::WriteMetaFd(impl_->fd, meta);
}

bool File::GetTimes(SystemTime* creation, SystemTime* lastWrite) const {
  const detail::Meta meta = creation ? detail::ReadMetaFd(impl_->fd) : detail::Meta{};
  if (creation && meta.creation && !lastWrite) {  // the kept record alone, nearly always there
    *creation = *meta.creation;
    return true;
  }
  struct stat st {};
  if (::fstat(impl_->fd, &st) != 0) return FailErrno();
  if (creation) *creation = detail::CreationTimeFd(impl_->fd, meta, st);
  if (lastWrite) *lastWrite = detail::LastWriteTime(st);
  return true;
}

bool File::Flush() {
  if (!(impl_->access & kWrite)) return true;
  if (detail::HostSyncs() && ::fdatasync(impl_->fd) != 0) return FailErrno();
  detail::ShadowFlushed(impl_->fd);
  return true;
}

}  // namespace plat::fs
