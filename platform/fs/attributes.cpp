#include <sys/stat.h>

#include "platform/fs/errors.h"
#include "platform/fs/fs.h"
#include "platform/fs/metadata.h"
#include "platform/fs/path_resolver.h"
#include "platform/fs/write_hook.h"

namespace plat::fs {
namespace {

using detail::Fail;

// Kept in the metadata record; read-only lives in the host mode bits and
// the directory bit is the host's.
constexpr uint32_t kStoredAttributes = kAttrHidden | kAttrSystem | kAttrArchive;

bool ResolveExisting(WStringView path, detail::ResolvedPath& rp) {
  if (!detail::Resolve(path, rp)) return false;
  if (!rp.exists) return Fail(rp.parentExists ? err::kFileNotFound : err::kPathNotFound);
  return true;
}

}  // namespace

uint32_t GetAttributes(WStringView path) {
  detail::ResolvedPath rp;
  if (!ResolveExisting(path, rp)) return kInvalidAttributes;
  uint32_t attributes = detail::ReadMetaAt(rp.DirFd(), rp.leaf).attributes & kStoredAttributes;
  if (rp.IsDirectory()) attributes |= kAttrDirectory;
  if (!rp.IsDirectory() && detail::IsReadOnlyMode(rp.st)) attributes |= kAttrReadOnly;
  return attributes == 0 ? kAttrNormal : attributes;
}

bool SetAttributes(WStringView path, uint32_t attributes) {
  if (attributes == kInvalidAttributes) return Fail(err::kInvalidParameter);
  detail::ResolvedPath rp;
  if (!ResolveExisting(path, rp)) return false;
  if (rp.IsRoot()) return Fail(err::kAccessDenied);
  // The attribute bits are kept on the flash like the data: a cut point.
  detail::BeforeWrite(rp.InstrumentPath());
  detail::Meta meta = detail::ReadMetaAt(rp.DirFd(), rp.leaf);
  const uint32_t stored = attributes & kStoredAttributes;
  if ((meta.attributes & kStoredAttributes) != stored) {
    meta.attributes = stored;
    if (!detail::WriteMetaAt(rp.DirFd(), rp.leaf, meta)) return false;
  }
  // Folders are never made read-only on the host: the instrument does not
  // enforce it on folders either, and it would lock out the host's tools.
  if (rp.IsDirectory()) return true;
  return detail::SetReadOnlyModeAt(rp.DirFd(), rp.leaf, (attributes & kAttrReadOnly) != 0);
}

bool Exists(WStringView path) {
  detail::ResolvedPath rp;
  return detail::Resolve(path, rp) && rp.exists;
}

bool IsDirectory(WStringView path) {
  detail::ResolvedPath rp;
  return detail::Resolve(path, rp) && rp.IsDirectory();
}

bool GetFileTimes(WStringView path, SystemTime* creation, SystemTime* lastWrite) {
  detail::ResolvedPath rp;
  if (!ResolveExisting(path, rp)) return false;
  if (creation) *creation = detail::CreationTimeAt(rp.DirFd(), rp.leaf, rp.st);
  if (lastWrite) *lastWrite = detail::LastWriteTime(rp.st);
  return true;
}

bool SetCreationTime(WStringView path, const SystemTime& creation) {
  if (!detail::IsValidSystemTime(creation)) return Fail(err::kInvalidParameter);
  detail::ResolvedPath rp;
  if (!ResolveExisting(path, rp)) return false;
  if (rp.IsRoot()) return Fail(err::kAccessDenied);
  // The attribute bits are kept on the flash like the data: a cut point.
  detail::BeforeWrite(rp.InstrumentPath());
  detail::Meta meta = detail::ReadMetaAt(rp.DirFd(), rp.leaf);
  meta.creation = creation;
  return detail::WriteMetaAt(rp.DirFd(), rp.leaf, meta);
}

bool GetFileSize(WStringView path, uint64_t* size) {
  detail::ResolvedPath rp;
  if (!ResolveExisting(path, rp)) return false;
  if (!rp.IsFile()) return Fail(err::kAccessDenied);
  if (size) *size = uint64_t(rp.st.st_size);
  return true;
}

}  // namespace plat::fs
