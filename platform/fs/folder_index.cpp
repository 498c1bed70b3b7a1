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

std::atomic<uint64_t>* ChangeCountOf(std::atomic<uint64_t>* table, const DirKey& key) {
  return table != nullptr ? &table[DirKeyHash()(key) % kFolderChangeSlots] : nullptr;
}

bool CountedCurrent(const DirIndex& index, const std::atomic<uint64_t>* count) {
  return count != nullptr && index.counted == count &&
         index.changes == count->load(std::memory_order_acquire);
}

// The index of an open folder, brought up to date; null when the folder is
// gone or cannot be listed. Called with the index lock held.
DirIndex* CurrentIndexOf(int dirFd, const struct stat& st, bool* gone, std::atomic<uint64_t>* table) {
  if (st.st_nlink == 0) {
    if (gone) *gone = true;
    return nullptr;
  }
  IndexState& s = Indexes();
  const DirKey key{st.st_dev, st.st_ino};
  auto it = s.dirs.find(key);
  const Stamp stamp = StampOf(st);
  std::atomic<uint64_t>* const count = ChangeCountOf(table, key);
  // With the counts, an index not complete up to the present count is
  // listed again even when the stamp still matches (a change may lie within
  // the stamp's tick), and is counted from then on.
  if (it != s.dirs.end() && it->second.stamp == stamp &&
      (count == nullptr || CountedCurrent(it->second, count)))
    return &it->second;
  if (it == s.dirs.end()) {
    if (s.dirs.size() >= kMaxIndexedDirs) s.dirs.clear();
    it = s.dirs.emplace(key, DirIndex{}).first;
  }
  // Read before the listing: every change counted by then is in it.
  const uint64_t changes = count != nullptr ? count->load(std::memory_order_acquire) : 0;
  if (!ListInto(dirFd, it->second)) {
    s.dirs.erase(it);
    return nullptr;
  }
  it->second.stamp = stamp;
  if (count != nullptr) {
    it->second.counted = count;
    it->second.changes = changes;
  }
  return &it->second;
}

DirIndex* CurrentIndex(int dirFd, bool* gone) {
  struct stat st {};
  if (::fstat(dirFd, &st) != 0) return nullptr;
  return CurrentIndexOf(dirFd, st, gone);
}

// The held handle of the folders given while their stored path still names
// it (folder_index.h). Called with the index lock held.
std::shared_ptr<const Fd> HeldFolder(int root, const std::string& given, const FolderCounts& counts,
                                     ResolvedPath& out) {
  IndexState& s = Indexes();
  const auto it = s.held.find(given);
  if (it == s.held.end()) return nullptr;
  IndexState::Held& held = it->second;
  out.dirDev = held.key.dev;
  out.dirIno = held.key.ino;
  out.dirKeyKnown = true;
  struct stat& st = out.dirSt;
  const auto now = std::chrono::steady_clock::now();
  const bool pathCheck = now - held.looked >= kHostChangeWindow;
  if (held.renames == counts.renames) {
    const auto index = s.dirs.find(held.key);
    if (index != s.dirs.end() && CountedCurrent(index->second, ChangeCountOf(counts.changes, held.key))) {
      // Once in a while the path is looked at, for what a host tool did.
      if (pathCheck) {
        if (::fstatat(root, held.stored.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
            DirKey{st.st_dev, st.st_ino} != held.key) {
          out.dirKeyKnown = false;
          s.held.erase(it);
          return nullptr;
        }
        held.looked = now;
      }
      out.components = held.components;
      out.dirIndexCurrent = true;
      return held.fd;
    }
    if (::fstat(held.fd->Get(), &st) == 0 && st.st_nlink > 0 && index != s.dirs.end() &&
        index->second.stamp == StampOf(st)) {
      out.components = held.components;
      out.dirStKnown = true;
      return held.fd;
    }
  }
  if (::fstatat(root, held.stored.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
      DirKey{st.st_dev, st.st_ino} == held.key) {
    held.renames = counts.renames;
    held.looked = now;
    out.components = held.components;
    out.dirStKnown = true;
    return held.fd;
  }
  out.dirKeyKnown = false;
  s.held.erase(it);
  return nullptr;
}

std::shared_ptr<const Fd> HeldFolderForRead(int root, const std::string& given, uint64_t renames) {
  IndexState& s = Indexes();
  const auto it = s.held.find(given);
  if (it == s.held.end()) return nullptr;
  IndexState::Held& held = it->second;
  const auto now = std::chrono::steady_clock::now();
  if (held.renames == renames && now - held.looked < kHostChangeWindow) return held.fd;
  struct stat st {};
  if (::fstatat(root, held.stored.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
      DirKey{st.st_dev, st.st_ino} == held.key) {
    held.renames = renames;
    held.looked = now;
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
  IndexState::Held& held = s.held[given];
  held = IndexState::Held{fd, DirKey{st.st_dev, st.st_ino}, stored, components, renames};
  held.looked = std::chrono::steady_clock::now();
}

// Counts our own change and updates the index with it (folder_index.h).
void NoteChange(int dirFd, const DirKey* knownKey, std::atomic<uint64_t>* table, const std::string& hostName,
                bool created) {
  IndexState& s = Indexes();
  std::lock_guard lock(s.mutex);
  struct stat st {};
  const bool stated = knownKey == nullptr;
  if (stated && ::fstat(dirFd, &st) != 0) return;
  const DirKey key = stated ? DirKey{st.st_dev, st.st_ino} : *knownKey;
  // Counted once the change is made, so a process that sees the new count
  // finds the entry when it lists the folder.
  std::atomic<uint64_t>* const count = ChangeCountOf(table, key);
  const uint64_t before = count != nullptr ? count->fetch_add(1, std::memory_order_acq_rel) : 0;
  auto it = s.dirs.find(key);
  if (it == s.dirs.end()) return;
  DirIndex& index = it->second;
  const WString folded = FoldHost(hostName);
  if (created) {
    index.names.Insert(folded, hostName, /*replace=*/true);
  } else {
    index.names.Erase(folded, hostName);
  }
  if (count != nullptr && index.counted == count) {
    if (index.changes == before) {
      index.changes = before + 1;  // ours was the only change since
      if (stated) index.stamp = StampOf(st);
      return;
    }
    // Another process changed the folder meanwhile: its entry may be
    // missing here. Listed again at the next use.
    index.counted = nullptr;
    index.stamp = Stamp{};
    return;
  }
  // Not counted (no shared counts, or not listed since they were known):
  // the stamp after our change, as before it.
  if (!stated && ::fstat(dirFd, &st) != 0) {
    index.stamp = Stamp{};
    return;
  }
  index.stamp = StampOf(st);
}

}  // namespace plat::fs::detail
