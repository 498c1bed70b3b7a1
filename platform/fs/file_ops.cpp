// Whole-file operations: read, atomic write, delete, copy, move.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/fs/errors.h"
#include "platform/fs/fs.h"
#include "platform/fs/metadata.h"
#include "platform/fs/path_resolver.h"
#include "platform/fs/share_locks.h"
#include "platform/fs/temp_files.h"
#include "platform/fs/volumes.h"
#include "platform/fs/write_hook.h"

namespace plat::fs {
namespace {

using detail::Fail;
using detail::FailErrno;
using detail::ResolvedPath;

bool MissingError(const ResolvedPath& rp) {
  return Fail(rp.parentExists ? err::kFileNotFound : err::kPathNotFound);
}

bool WriteAll(int fd, const uint8_t* data, size_t size, uint64_t ordinal = 0, WStringView path = {}) {
  // A torn write of a new copy: only its first reach bytes get there.
  const size_t reach = ordinal ? size_t(detail::TornWriteLimit(ordinal, path, size)) : size;
  size_t done = 0;
  while (done < size) {
    if (done == reach) PowerCut();
    const ssize_t n = ::write(fd, data + done, reach - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    done += size_t(n);
  }
  return true;
}

// A hidden name beside target (in the same folder), unique in the device
// root's processes.
std::string TempBeside(const std::string& leaf) {
  return detail::TempNameBeside(leaf);
}

// Copies the bytes of src to a new file dst of dirFd (O_EXCL), fsynced.
bool CopyBytes(int src, int dirFd, const std::string& dst, mode_t mode) {
  const int out = ::openat(dirFd, dst.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
  if (out < 0) return FailErrno();
  char buffer[64 * 1024];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(src, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    if (!WriteAll(out, reinterpret_cast<uint8_t*>(buffer), size_t(n))) {
      ok = false;
      break;
    }
  }
  if (ok && detail::HostSyncs()) ok = ::fsync(out) == 0;
  const int saved = errno;
  ::close(out);
  if (!ok) {
    ::unlinkat(dirFd, dst.c_str(), 0);
    errno = saved;
    return FailErrno();
  }
  return true;
}

}  // namespace

bool ReadWholeFile(WStringView path, std::string& out, uint64_t maxBytes) {
  auto file = File::Open(path, kRead, Disposition::OpenExisting, kShareRead | kShareWrite);
  if (!file) return false;
  const uint64_t size = file->Size();
  if (size > maxBytes || size > UINT32_MAX) return Fail(err::kNotEnoughMemory);
  out.assign(size_t(size), '\0');
  uint32_t got = 0;
  if (size > 0 && !file->Read(out.data(), uint32_t(size), &got)) return false;
  out.resize(got);
  return true;
}

namespace {

enum class Renamed { Ok, Failed, Raced };

// Puts temp in place of the target. A target that was not there has no
// handle to wait for, so no claim is taken: the rename refuses to replace,
// and a file that another process made meanwhile (or that the folder's
// index had not seen yet) is reported as a race for the caller to redo the
// whole write against. A file that is there is replaced once no handle has
// it open.
Renamed PutInPlace(const ResolvedPath& rp, const std::string& temp, bool hooked) {
  const int dirFd = rp.DirFd();
  if (!rp.exists) {
    hooked ? detail::BeforeWrite(rp.InstrumentPath()) : detail::CountWrite();
    if (::renameat2(dirFd, temp.c_str(), dirFd, rp.Leaf(), RENAME_NOREPLACE) == 0) return Renamed::Ok;
    if (errno == EEXIST) return Renamed::Raced;
    if (errno != EINVAL && errno != ENOSYS) return FailErrno(), Renamed::Failed;
    // A host file system without no-replace renames: the claim keeps
    // openers out while the plain rename runs.
    return detail::WithFileClosed(rp,
                                  [&] {
                                    if (::renameat(dirFd, temp.c_str(), dirFd, rp.Leaf()) != 0)
                                      return FailErrno();
                                    return true;
                                  })
               ? Renamed::Ok
               : Renamed::Failed;
  }
  return detail::WithFileClosed(rp,
                                [&] {
                                  detail::BeforeWrite(rp.InstrumentPath());
                                  if (::renameat(dirFd, temp.c_str(), dirFd, rp.Leaf()) != 0)
                                    return FailErrno();
                                  return true;
                                })
             ? Renamed::Ok
             : Renamed::Failed;
}

// careful resolves the target by a stat of its spelling as well as the
// folder's index (after a race the index has not seen, see PutInPlace).
bool WriteAtomic(WStringView path, const void* data, size_t size, const SystemTime* creation,
                 bool careful = false) {
  if (data == nullptr && size > 0) return Fail(err::kInvalidParameter);
  if (creation && !detail::IsValidSystemTime(*creation)) return Fail(err::kInvalidParameter);
  ResolvedPath rp;
  if (!(careful ? detail::Resolve(path, rp) : detail::ResolveForCreate(path, rp))) return false;
  if (rp.IsRoot() || (rp.exists && !rp.IsFile())) return Fail(err::kAccessDenied);
  if (!rp.parentExists) return Fail(err::kPathNotFound);
  if (rp.exists && detail::IsReadOnlyMode(rp.st)) return Fail(err::kAccessDenied);
  const WString volume = rp.Volume();
  const uint64_t oldSize = rp.exists ? uint64_t(rp.st.st_size) : 0;

  // The new copy needs its full room while the old one still stands.
  if (!detail::ChangeUsage(volume, 0, size)) return false;
  const std::string temp = TempBeside(rp.leaf);
  // The paths the hooks are shown are made only when one is there to see them.
  const bool hooked = detail::AnyHook();
  WString tempInstrument;
  if (hooked) {
    tempInstrument = rp.InstrumentPath();
    tempInstrument.resize(tempInstrument.size() - rp.components.back().size());
    tempInstrument += Utf8ToWide(temp);
  }
  hooked ? detail::BeforeWrite(tempInstrument) : detail::CountWrite();
  const int dirFd = rp.DirFd();
  const int fd = ::openat(dirFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) {
    const int error = errno;
    detail::ChangeUsage(volume, size, 0);
    // The folder held went away (removed behind the layer's back): looked
    // up again from the root.
    if (error == ENOENT && !careful) return WriteAtomic(path, data, size, creation, true);
    errno = error;
    return FailErrno();
  }
  detail::Meta meta;
  if (rp.exists) meta = detail::ReadMetaAt(dirFd, rp.leaf);
  // A replaced file keeps its creation time, as a rewrite in place would.
  meta.creation = creation    ? *creation
                  : rp.exists ? detail::CreationTimeAt(dirFd, rp.leaf, rp.st)
                              : GetLocalTime();
  detail::WriteMetaFd(fd, meta);
  // Without a hook there is no torn write to arm (ordinal 0).
  const uint64_t ordinal = hooked ? detail::BeforeWrite(tempInstrument) : (detail::CountWrite(), 0);
  bool ok = WriteAll(fd, static_cast<const uint8_t*>(data), size, ordinal, tempInstrument) &&
            (!detail::HostSyncs() || ::fsync(fd) == 0);
  const int saved = errno;
  ::close(fd);
  if (ok) {
    const Renamed renamed = PutInPlace(rp, temp, hooked);
    if (renamed == Renamed::Raced) {
      ::unlinkat(dirFd, temp.c_str(), 0);
      detail::ChangeUsage(volume, size, 0);
      if (careful) return Fail(err::kSharingViolation);  // made again under our feet twice
      return WriteAtomic(path, data, size, creation, true);
    }
    ok = renamed == Renamed::Ok;
  } else {
    errno = saved;
    FailErrno();
  }
  if (!ok) {
    const uint32_t error = GetLastError();
    ::unlinkat(dirFd, temp.c_str(), 0);
    detail::ChangeUsage(volume, size, 0);
    return Fail(error);
  }
  if (!rp.exists) detail::NoteCreated(rp);
  if (detail::HostSyncs()) ::fsync(dirFd);
  if (oldSize > 0) detail::ChangeUsage(volume, oldSize, 0);
  return true;
}

}  // namespace

bool WriteFileAtomic(WStringView path, const void* data, size_t size) {
  return WriteAtomic(path, data, size, nullptr);
}

bool WriteFileAtomic(WStringView path, const void* data, size_t size, const SystemTime& creation) {
  return WriteAtomic(path, data, size, &creation);
}

bool DeleteFile(WStringView path) {
  ResolvedPath rp;
  if (!detail::Resolve(path, rp)) return false;
  if (!rp.exists) return MissingError(rp);
  if (!rp.IsFile()) return Fail(err::kAccessDenied);
  if (detail::IsReadOnlyMode(rp.st)) return Fail(err::kAccessDenied);
  return detail::WithFileClosed(rp, [&] {
    detail::BeforeWrite(rp.InstrumentPath());
    if (::unlinkat(rp.DirFd(), rp.Leaf(), 0) != 0) return FailErrno();
    detail::NoteRemoved(rp.DirFd(), rp.leaf);
    detail::ChangeUsage(rp.Volume(), uint64_t(rp.st.st_size), 0);
    return true;
  });
}

bool CopyFile(WStringView from, WStringView to, bool failIfExists) {
  ResolvedPath src, dst;
  if (!detail::Resolve(from, src) || !detail::Resolve(to, dst)) return false;
  if (!src.exists) return MissingError(src);
  if (!src.IsFile()) return Fail(err::kAccessDenied);
  if (!dst.parentExists) return Fail(err::kPathNotFound);
  if (dst.IsRoot() || (dst.exists && !dst.IsFile())) return Fail(err::kAccessDenied);
  if (dst.exists && failIfExists) return Fail(err::kFileExists);
  if (dst.exists && detail::IsReadOnlyMode(dst.st)) return Fail(err::kAccessDenied);
  if (dst.exists && dst.st.st_ino == src.st.st_ino && dst.st.st_dev == src.st.st_dev) {
    return Fail(err::kSharingViolation);  // onto itself: the source is open for reading
  }

  // The source is read through a sharing handle, so a writer that denies
  // reading keeps its half-written file from being copied.
  auto source = File::Open(from, kRead, Disposition::OpenExisting, kShareRead | kShareWrite);
  if (!source) return false;
  const int srcFd = detail::OpenSelf(src, O_RDONLY | O_NONBLOCK).Release();
  if (srcFd < 0) return FailErrno();
  struct stat st {};
  ::fstat(srcFd, &st);
  const uint64_t newSize = uint64_t(st.st_size);
  const uint64_t oldSize = dst.exists ? uint64_t(dst.st.st_size) : 0;
  const WString volume = dst.Volume();

  detail::BeforeWrite(dst.InstrumentPath());
  // Copied beside the target, then renamed over it: a full volume or a host
  // failure leaves the old target untouched.
  if (!detail::ChangeUsage(volume, 0, newSize)) {
    ::close(srcFd);
    return false;
  }
  const int dirFd = dst.DirFd();
  const std::string temp = TempBeside(dst.leaf);
  const bool copied = CopyBytes(srcFd, dirFd, temp, 0666);
  ::close(srcFd);
  bool ok = copied;
  if (ok) {
    detail::Meta meta = detail::ReadMetaAt(src.DirFd(), src.leaf);
    meta.creation = dst.exists ? detail::CreationTimeAt(dirFd, dst.leaf, dst.st) : GetLocalTime();
    detail::WriteMetaAt(dirFd, temp, meta);
    // The copy keeps the source's last write time and read-only bit.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(dirFd, temp.c_str(), times, AT_SYMLINK_NOFOLLOW);
    ok = detail::WithFileClosed(dst, [&] {
      if (::renameat(dirFd, temp.c_str(), dirFd, dst.Leaf()) != 0) return FailErrno();
      return true;
    });
    if (ok && !dst.exists) detail::NoteCreated(dirFd, dst.leaf);
    if (ok && detail::IsReadOnlyMode(st)) detail::SetReadOnlyModeAt(dirFd, dst.leaf, true);
    // The rename is durable only once the folder is: as after an atomic write.
    if (ok && detail::HostSyncs()) ::fsync(dirFd);
  }
  if (!ok) {
    const uint32_t error = GetLastError();
    ::unlinkat(dirFd, temp.c_str(), 0);
    detail::ChangeUsage(volume, newSize, 0);
    return Fail(error);
  }
  detail::ChangeUsage(volume, oldSize, 0);
  return true;
}

bool MoveFile(WStringView from, WStringView to) {
  ResolvedPath src, dst;
  if (!detail::Resolve(from, src) || !detail::Resolve(to, dst)) return false;
  if (!src.exists) return MissingError(src);
  if (src.IsRoot()) return Fail(err::kAccessDenied);
  if (!dst.parentExists) return Fail(err::kPathNotFound);
  if (dst.IsRoot()) return Fail(err::kAccessDenied);
  const std::filesystem::path srcPath = src.Host();
  std::filesystem::path dstPath = dst.Host();
  const bool sameEntry = dst.exists && dstPath == srcPath;
  if (sameEntry) {
    // Only the case of the name changes: rename to the spelling given.
    std::vector<WString> wanted;
    detail::SplitPath(to, wanted);
    dst.leaf = detail::HostName(wanted.back());
    dstPath = dstPath.parent_path() / dst.leaf;
    if (dstPath == srcPath) return true;
  } else if (dst.exists) {
    return Fail(err::kAlreadyExists);
  }
  const std::string srcHost = srcPath.string();
  const std::string dstHost = dstPath.string();
  if (src.IsDirectory() && (dstHost + "/").starts_with(srcHost + "/")) {
    return Fail(err::kInvalidParameter);  // into itself
  }

  // Between volumes the bytes change volume too.
  const WString fromVolume = src.Volume(), toVolume = dst.Volume();
  const bool crossVolume = !EqualsIgnoreCase(fromVolume, toVolume);
  uint64_t fromRounded = 0, toRounded = 0;
  if (crossVolume) {
    fromRounded = src.IsDirectory() ? detail::TreeUsage(fromVolume, src.DirFd(), src.leaf)
                                    : detail::RoundedSize(fromVolume, uint64_t(src.st.st_size));
    toRounded = src.IsDirectory() ? detail::TreeUsage(toVolume, src.DirFd(), src.leaf)
                                  : detail::RoundedSize(toVolume, uint64_t(src.st.st_size));
    if (!detail::ChangeUsageRounded(toVolume, 0, toRounded)) return false;
  }
  auto renameIt = [&] {
    detail::BeforeWrite(src.InstrumentPath());
    if (::renameat2(src.DirFd(), src.Leaf(), dst.DirFd(), dst.Leaf(), sameEntry ? 0 : RENAME_NOREPLACE) !=
        0) {
      return errno == EEXIST ? Fail(err::kAlreadyExists) : FailErrno();
    }
    detail::NoteRemoved(src.DirFd(), src.leaf);
    detail::NoteCreated(dst.DirFd(), dst.leaf);
    if (src.IsDirectory()) {
      detail::CountFolderRename();  // for the other processes' held folders
      detail::ForgetFolders();
    }
    return true;
  };
  const bool ok = src.IsFile() ? detail::WithFileClosed(src, renameIt) : renameIt();
  if (crossVolume) {
    if (ok)
      detail::ChangeUsageRounded(fromVolume, fromRounded, 0);
    else
      detail::ChangeUsageRounded(toVolume, toRounded, 0);
  }
  return ok;
}

}  // namespace plat::fs
