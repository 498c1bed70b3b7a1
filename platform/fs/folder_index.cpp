// Folded-name indexes of folders and the handles of folders used last
// (folder_index.h).
#include "platform/fs/folder_index.h"

#include <dirent.h>
#include <unistd.h>

namespace plat::fs::detail {
namespace {

bool ListInto(int dirFd, DirIndex& index) {
  const int fd = ::openat(dirFd, ".", kDirFlags);
  if (fd < 0) return false;
  DIR* d = ::fdopendir(fd);
  if (d == nullptr) {
    ::close(fd);
    return false;
  }
  index.names.Clear();
  while (dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    index.names.Insert(FoldHost(name), name, /*replace=*/false);
  }
  ::closedir(d);
  return true;
}

}  // namespace

Stamp StampOf(const struct stat& st) {
  return Stamp{int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
               int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec, st.st_size, st.st_nlink};
}

WString Fold(WStringView name) {
  WString f(name);
  for (WChar& c : f) c = ToUpperAscii(c);
  return f;
}

// Fold of a host (UTF-8) name; a plain ASCII name, as nearly all are, is
// folded in one pass without the conversion.
WString FoldHost(std::string_view name) {
  WString f(name.size(), u'\0');
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c >= 0x80) return Fold(Utf8ToWide(name));
    f[i] = ToUpperAscii(WChar(c));
  }
  return f;
}

IndexState& Indexes() {
  static IndexState s;
  return s;
}

// The index of an open folder, brought up to date; null when the folder is
// gone or cannot be listed. Called with the index lock held.
DirIndex* CurrentIndexOf(int dirFd, const struct stat& st, bool* gone) {
  if (st.st_nlink == 0) {
    if (gone) *gone = true;
    return nullptr;
  }
  IndexState& s = Indexes();
  const DirKey key{st.st_dev, st.st_ino};
  auto it = s.dirs.find(key);
  const Stamp stamp = StampOf(st);
  if (it != s.dirs.end() && it->second.stamp == stamp) return &it->second;
  if (it == s.dirs.end()) {
    if (s.dirs.size() >= kMaxIndexedDirs) s.dirs.clear();
    it = s.dirs.emplace(key, DirIndex{}).first;
  }
  if (!ListInto(dirFd, it->second)) {
    s.dirs.erase(it);
    return nullptr;
  }
  it->second.stamp = stamp;
  return &it->second;
}

DirIndex* CurrentIndex(int dirFd, bool* gone) {
  struct stat st {};
  if (::fstat(dirFd, &st) != 0) return nullptr;
  return CurrentIndexOf(dirFd, st, gone);
}

// The held handle of the folders given while their stored path still names
// it; st is then that folder's stat. renames is FolderRenames(), read before
// the index lock was taken (the usage count's lock comes first). Called with
// the index lock held.
std::shared_ptr<const Fd> HeldFolder(int root, const std::string& given, uint64_t renames,
                                     std::vector<WString>& components, struct stat& st) {
  IndexState& s = Indexes();
  const auto it = s.held.find(given);
  if (it == s.held.end()) return nullptr;
  IndexState::Held& held = it->second;
  if (held.renames == renames && ::fstat(held.fd->Get(), &st) == 0 && st.st_nlink > 0) {
    const auto index = s.dirs.find(held.key);
    if (index != s.dirs.end() && index->second.stamp == StampOf(st)) {
      components = held.components;
      return held.fd;
    }
  }
  if (::fstatat(root, held.stored.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
      DirKey{st.st_dev, st.st_ino} == held.key) {
    held.renames = renames;
    components = held.components;
    return held.fd;
  }
  s.held.erase(it);
  return nullptr;
}

// Keeps a handle just opened beneath the root for the next lookups.
// renames is FolderRenames() from before the folder was opened.
void HoldFolder(const std::string& given, const std::shared_ptr<const Fd>& fd, const std::string& stored,
                const std::vector<WString>& components, uint64_t renames) {
  struct stat st {};
  if (::fstat(fd->Get(), &st) != 0) return;
  IndexState& s = Indexes();
  std::lock_guard lock(s.mutex);
  if (s.held.size() >= kMaxHeldFolders) s.held.clear();
  s.held[given] = IndexState::Held{fd, DirKey{st.st_dev, st.st_ino}, stored, components, renames};
}

// Updates the index after our own change, when it was current before it.
void NoteChange(int dirFd, const std::string& hostName, bool created) {
  IndexState& s = Indexes();
  std::lock_guard lock(s.mutex);
  struct stat st {};
  if (::fstat(dirFd, &st) != 0) return;
  auto it = s.dirs.find(DirKey{st.st_dev, st.st_ino});
  if (it == s.dirs.end()) return;
  const WString folded = FoldHost(hostName);
  if (created) {
    it->second.names.Insert(folded, hostName, /*replace=*/true);
  } else {
    it->second.names.Erase(folded, hostName);
  }
  it->second.stamp = StampOf(st);
}

}  // namespace plat::fs::detail
