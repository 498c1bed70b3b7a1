// Folded-name indexes of the folders beneath the root, and handles of the
// folders used last: what lets the path resolver (path_resolver.cpp) find a
// name case-insensitively without listing its folder at every lookup, and
// reach a folder it used a moment ago without opening it again. Internal to
// platform/fs.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/fs/folded_names.h"
#include "platform/fs/path_resolver.h"
#include "platform/fs/volumes.h"
#include "platform/text/text.h"

namespace plat::fs::detail {

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

struct Stamp {
  int64_t mtimeNs = 0, ctimeNs = 0;
  off_t size = 0;
  nlink_t links = 0;
  bool operator==(const Stamp&) const = default;
};
Stamp StampOf(const struct stat& st);

struct DirKey {
  dev_t dev;
  ino_t ino;
  bool operator==(const DirKey&) const = default;
};
struct DirKeyHash {
  size_t operator()(const DirKey& k) const {
    return std::hash<uint64_t>()(uint64_t(k.ino) * 31 + uint64_t(k.dev));
  }
};
struct WStringHash {
  size_t operator()(const WString& s) const { return std::hash<std::u16string>()(s); }
};

struct DirIndex {
  Stamp stamp;
  FoldedNames names;
  // The folder's shared change count (SharedFolderCounts) that the names are
  // complete up to, when counted is that count: every change any process
  // made through this layer before the count reached `changes` is in names.
  // While the count still stands there, nobody else has changed an entry
  // since, so the index is current without a stat of the folder.
  const std::atomic<uint64_t>* counted = nullptr;
  uint64_t changes = 0;
};

// Kept valid by the folder's change stamp: a folder that changed is listed
// again. The file system's time stamps are coarse, so a case-variant name
// made by another process within the same tick as our listing could be
// missed by the stamp alone; the shared change count is what tells a writer
// filling a folder about the other processes' changes (DirIndex). The exact
// spelling is always found, since every lookup tries it first or creates
// with O_EXCL.
struct IndexState {
  std::mutex mutex;
  std::unordered_map<DirKey, DirIndex, DirKeyHash> dirs;
  // Folded relative folder path -> stored relative host path.
  std::unordered_map<WString, std::string, WStringHash> spellings;
  // Open handles of the folders used last, by the host path given ("NAND
  // Flash/DataLogger/0000"). One is used again only while its stored path,
  // looked up from the root without following a link at its end, still
  // names the very folder held; so a folder renamed, removed or replaced by
  // anyone is opened anew beneath the root (which also refuses links on the
  // way). The lookup costs one stat instead of an open, a stat and a close,
  // and the stat feeds the folder's index too. A link put on the way since
  // that leads back to the very folder held is not refused: the write stays
  // in that folder, beneath the root.
  //
  // Cheaper still, while no process has renamed or removed a folder since
  // that check (FolderRenames) and the folder's own stat is the one its
  // index was last brought to, nothing can have moved it: its own rename,
  // removal or any change of its entries would have changed that stat. The
  // handle's fstat then stands for the stat of the path. Cheapest, while in
  // addition nobody has changed the folder's entries since its index was
  // complete (DirIndex::changes), not even that fstat is needed. A folder
  // renamed or removed by a host tool behind the layer's back shows in
  // neither count, so its path is looked at again at the latest
  // kHostChangeWindow after the last look: such a change is seen within
  // that time, not at once. (Case variants a host tool makes there are
  // found by lookups that stat the folder; the next create may miss them.)
  struct Held {
    std::shared_ptr<const Fd> fd;
    DirKey key;
    std::string stored;                              // the stored spelling of the relative path
    std::vector<WString> components;                 // the same, split
    uint64_t renames = 0;                            // FolderRenames() when the path was last checked
    std::chrono::steady_clock::time_point looked{};  // when the path was last looked at
  };
  std::unordered_map<std::string, Held> held;
  // The folder part of the path last resolved for a create, as written by
  // the caller, and its host path: a writer filling one folder resolves
  // only the leaf of each next path.
  WString lastParent;
  std::string lastGiven;
};
IndexState& Indexes();
constexpr size_t kMaxIndexedDirs = 256;
constexpr size_t kMaxSpellings = 1024;
constexpr size_t kMaxHeldFolders = 16;
constexpr std::chrono::milliseconds kHostChangeWindow{100};

// An instrument name folded for comparison (ASCII letters upper case), and
// the same of a host (UTF-8) name.
WString Fold(WStringView name);
WString FoldHost(std::string_view name);
// The index of an open folder, brought up to date; null when the folder is
// gone or cannot be listed. Called with the index lock held.
DirIndex* CurrentIndex(int dirFd, bool* gone);
// With table (SharedFolderCounts().changes), a listing also makes the index
// complete up to the folder's count, read before it.
DirIndex* CurrentIndexOf(int dirFd, const struct stat& st, bool* gone,
                         std::atomic<uint64_t>* table = nullptr);
// The count of the folder key in table (kFolderChangeSlots counts); null
// without a table.
std::atomic<uint64_t>* ChangeCountOf(std::atomic<uint64_t>* table, const DirKey& key);
// True when index is complete up to the present count (DirIndex).
bool CountedCurrent(const DirIndex& index, const std::atomic<uint64_t>* count);

// The held handle of the folders given while their stored path still names
// it. counts is SharedFolderCounts(), read before the index lock was taken
// (the usage count's lock comes first). out gets the folder's key; and
// either the folder's stat (dirStKnown), or, when no folder was renamed and
// nobody changed its entries since its index was complete, neither a stat
// nor a look at the path: dirIndexCurrent. Called with the index lock held.
std::shared_ptr<const Fd> HeldFolder(int root, const std::string& given, const FolderCounts& counts,
                                     ResolvedPath& out);
// The same for a reader, which needs no index of the folder: the held handle
// while no process has renamed or removed a folder through the layer since
// its path was looked at, and it was looked at within kHostChangeWindow
// (else it is looked at now). renames is FolderRenames(). Called with the
// index lock held.
std::shared_ptr<const Fd> HeldFolderForRead(int root, const std::string& given, uint64_t renames);
// Keeps a handle just opened beneath the root for the next lookups.
// renames is FolderRenames() from before the folder was opened.
void HoldFolder(const std::string& given, const std::shared_ptr<const Fd>& fd, const std::string& stored,
                const std::vector<WString>& components, uint64_t renames);
// Counts our own change of an entry of the folder dirFd (key, when known,
// saves its stat) in table, and updates the folder's index with it: kept
// complete up to the new count when it was complete up to the count before
// our change, to be listed again when another change came between.
void NoteChange(int dirFd, const DirKey* key, std::atomic<uint64_t>* table, const std::string& hostName,
                bool created);

}  // namespace plat::fs::detail
