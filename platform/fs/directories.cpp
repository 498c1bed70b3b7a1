#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/fs/errors.h"
#include "platform/fs/fs.h"
#include "platform/fs/metadata.h"
#include "platform/fs/path_resolver.h"
#include "platform/fs/temp_files.h"
#include "platform/fs/volumes.h"
#include "platform/fs/wildcard.h"
#include "platform/fs/write_hook.h"

namespace plat::fs {
namespace {

using detail::Fail;
using detail::FailErrno;

// The platform's "directory name is invalid" (removing a file as a folder).
constexpr uint32_t kDirectoryInvalid = 267;

bool MakeDirectory(const detail::ResolvedPath& rp) {
  detail::BeforeWrite(rp.InstrumentPath());
  if (::mkdirat(rp.DirFd(), rp.Leaf(), 0777) != 0) return FailErrno();
  detail::NoteCreated(rp.DirFd(), rp.leaf);
  detail::Meta meta;
  meta.creation = GetLocalTime();
  detail::WriteMetaAt(rp.DirFd(), rp.leaf, meta);  // best effort: the host's birth time stands in
  return true;
}

}  // namespace

bool CreateDirectory(WStringView path) {
  detail::ResolvedPath rp;
  if (!detail::Resolve(path, rp)) return false;
  if (rp.exists) return Fail(err::kAlreadyExists);
  if (!rp.parentExists) {
    // A fresh device root has no "\" yet; only that level is made implicitly.
    if (rp.components.size() != 1 || !detail::EnsureFsRoot()) return Fail(err::kPathNotFound);
    if (!detail::Resolve(path, rp)) return false;
    if (rp.exists) return Fail(err::kAlreadyExists);
  }
  return MakeDirectory(rp);
}

bool CreateDirectories(WStringView path) {
  std::vector<WString> components;
  if (!detail::SplitPath(path, components)) return false;
  if (!detail::EnsureFsRoot()) return false;
  std::vector<WString> prefix;
  for (const WString& c : components) {
    prefix.push_back(c);
    detail::ResolvedPath rp;
    if (!detail::ResolveComponents(prefix, rp)) return false;
    if (rp.exists) {
      if (!rp.IsDirectory()) return Fail(err::kFileExists);
      prefix = rp.components;  // continue with the stored case
      continue;
    }
    if (!MakeDirectory(rp) && GetLastError() != err::kFileExists) return false;
    prefix = rp.components;
  }
  return true;
}

bool RemoveDirectory(WStringView path) {
  detail::ResolvedPath rp;
  if (!detail::Resolve(path, rp)) return false;
  if (!rp.exists) return Fail(rp.parentExists ? err::kFileNotFound : err::kPathNotFound);
  if (rp.IsRoot() || !rp.IsDirectory()) return Fail(rp.IsRoot() ? err::kAccessDenied : kDirectoryInvalid);
  detail::BeforeWrite(rp.InstrumentPath());
  if (::unlinkat(rp.DirFd(), rp.Leaf(), AT_REMOVEDIR) != 0) return FailErrno();
  detail::NoteRemoved(rp.DirFd(), rp.leaf);
  detail::ForgetFolders();
  detail::CountFolderRename();  // for the other processes' held folders
  return true;
}

std::vector<FindData> FindFiles(WStringView pattern) {
  std::vector<FindData> found;
  std::vector<WString> components;
  if (!detail::SplitPath(pattern, components, /*allowWildcards=*/true)) return found;
  const bool endsWithSeparator = !pattern.empty() && (pattern.back() == u'\\' || pattern.back() == u'/');
  if (components.empty() || endsWithSeparator) {
    Fail(err::kFileNotFound);
    return found;
  }
  const WString namePattern = components.back();
  components.pop_back();
  for (const WString& c : components) {
    if (c.find_first_of(u"*?") != WString::npos) {
      Fail(err::kInvalidName);  // wildcards only in the last component
      return found;
    }
  }
  detail::ResolvedPath dir;
  if (!detail::ResolveComponents(components, dir)) return found;
  if (!dir.IsDirectory()) {
    Fail(err::kPathNotFound);
    return found;
  }
  detail::Fd listed = detail::OpenSelf(dir, O_RDONLY | O_DIRECTORY);
  DIR* d = listed.Valid() ? ::fdopendir(listed.Get()) : nullptr;
  if (d == nullptr) {
    FailErrno();
    return found;
  }
  listed.Release();  // the DIR stream owns it now
  const int dirFd = ::dirfd(d);
  while (dirent* e = ::readdir(d)) {
    const std::string_view hostName = e->d_name;
    if (hostName == "." || hostName == "..") continue;
    // Temporary files of atomic writes are not the instrument's files; one
    // that a cut or a kill left behind goes at this listing.
    if (hostName.starts_with(detail::kTempPrefix)) {
      uint64_t size = 0;
      // The volume's first walk in this process removes leftovers itself;
      // one removed here after it is a change to count.
      detail::EnsureUsageCounted(dir.Volume());
      if (detail::RemoveAbandonedTemp(dirFd, hostName, &size)) {
        detail::NoteRemoved(dirFd, std::string(hostName));
        detail::ChangeUsage(dir.Volume(), size, 0);
      }
      continue;
    }
    WString name = Utf8ToWide(hostName);
    if (!detail::MatchWildcard(namePattern, name)) continue;
    // One statx per entry, relative to the open folder: type, size, times
    // and the birth time together.
    struct statx sx {};
    if (::statx(dirFd, e->d_name, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) continue;
    struct stat st {};
    st.st_mode = sx.stx_mode;
    st.st_size = off_t(sx.stx_size);
    st.st_mtim.tv_sec = sx.stx_mtime.tv_sec;
    st.st_mtim.tv_nsec = sx.stx_mtime.tv_nsec;
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;  // links and the like are not shown
    FindData fd;
    fd.name = std::move(name);
    const detail::Meta meta = detail::ReadMetaAt(dirFd, std::string(hostName));
    uint32_t attributes = meta.attributes & (kAttrHidden | kAttrSystem | kAttrArchive);
    if (S_ISDIR(st.st_mode))
      attributes |= kAttrDirectory;
    else if (detail::IsReadOnlyMode(st))
      attributes |= kAttrReadOnly;
    fd.attributes = attributes == 0 ? kAttrNormal : attributes;
    fd.size = S_ISREG(st.st_mode) ? uint64_t(st.st_size) : 0;
    fd.creation = detail::CreationTime(meta, &sx, st);
    fd.lastWrite = detail::LastWriteTime(st);
    found.push_back(std::move(fd));
  }
  ::closedir(d);
  std::sort(found.begin(), found.end(), [](const FindData& a, const FindData& b) {
    const size_t n = std::min(a.name.size(), b.name.size());
    for (size_t i = 0; i < n; ++i) {
      const WChar x = ToUpperAscii(a.name[i]), y = ToUpperAscii(b.name[i]);
      if (x != y) return x < y;
    }
    if (a.name.size() != b.name.size()) return a.name.size() < b.name.size();
    return a.name < b.name;
  });
  SetLastError(found.empty() ? err::kFileNotFound : err::kSuccess);
  return found;
}

}  // namespace plat::fs
