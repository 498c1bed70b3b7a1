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
#include "platform/fs/wildcard.h"
#include "platform/fs/write_hook.h"

namespace plat::fs {
namespace {

using detail::Fail;
using detail::FailErrno;

// Temporary files of WriteFileAtomic are not the instrument's files.
constexpr std::string_view kTempPrefix = ".ulmix-tmp-";
// The platform's "directory name is invalid" (removing a file as a folder).
constexpr uint32_t kDirectoryInvalid = 267;

bool MakeDirectory(const detail::ResolvedPath& rp) {
  detail::BeforeWrite(rp.InstrumentPath());
  if (::mkdir(rp.host.c_str(), 0777) != 0) return FailErrno();
  detail::Meta meta;
  meta.creation = GetLocalTime();
  detail::WriteMeta(rp.host, meta);  // best effort: the host's birth time stands in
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
  if (::rmdir(rp.host.c_str()) != 0) return FailErrno();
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
  DIR* d = ::opendir(dir.host.c_str());
  if (d == nullptr) {
    FailErrno();
    return found;
  }
  while (dirent* e = ::readdir(d)) {
    const std::string_view hostName = e->d_name;
    if (hostName == "." || hostName == ".." || hostName.starts_with(kTempPrefix)) continue;
    const WString name = Utf8ToWide(hostName);
    if (!detail::MatchWildcard(namePattern, name)) continue;
    // Relative to the open folder: no walk of the whole host path per entry.
    struct stat st {};
    if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;  // links and the like are not shown
    const std::filesystem::path host = dir.host / std::string(hostName);
    FindData fd;
    fd.name = name;
    const detail::Meta meta = detail::ReadMeta(host);
    uint32_t attributes = meta.attributes & (kAttrHidden | kAttrSystem | kAttrArchive);
    if (S_ISDIR(st.st_mode)) attributes |= kAttrDirectory;
    else if (detail::IsReadOnlyMode(st)) attributes |= kAttrReadOnly;
    fd.attributes = attributes == 0 ? kAttrNormal : attributes;
    fd.size = S_ISREG(st.st_mode) ? uint64_t(st.st_size) : 0;
    fd.creation = detail::CreationTime(host, st, meta);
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
