// Instrument path -> a folder handle and a name inside FsRoot(). Existing
// entries are matched case-insensitively, missing ones keep the case given,
// and nothing may leave the root: no "..", no symbolic links (a link anywhere
// on the way is refused, wherever it points).
//
// The folder holding the last component is opened beneath the root with
// openat2(RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS) (or, where the host lacks
// it, a walk of folder handles opened one level at a time with O_NOFOLLOW),
// and every operation then works on that handle with the *at calls. A link
// planted on the way after the check can therefore never redirect an
// operation: there is no second lookup of the host path.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/text/text.h"

namespace plat::fs::detail {

// An owned file descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(Fd&& o) noexcept : fd_(o.Release()) {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      Reset();
      fd_ = o.Release();
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset();

 private:
  int fd_ = -1;
};

struct ResolvedPath {
  std::vector<WString> components;  // as stored where they exist, as given otherwise
  bool exists = false;              // the last component exists
  bool parentExists = false;        // the folder that holds it exists
  struct stat st {};                // of the last component, valid when exists
  std::shared_ptr<const Fd> dir;    // the folder holding the last component (when parentExists)
  std::string leaf;                 // host name of the last component in dir ("." for the root)
  struct stat dirSt {};             // of dir, when dirStKnown: taken while resolving
  bool dirStKnown = false;
  // dir's device and inode, when dirKeyKnown; dirIndexCurrent: its index was
  // found current by the shared change counts (changes) without a stat.
  dev_t dirDev = 0;
  ino_t dirIno = 0;
  bool dirKeyKnown = false;
  bool dirIndexCurrent = false;
  std::atomic<uint64_t>* changes = nullptr;  // the shared change counts, when known

  int DirFd() const { return dir ? dir->Get() : -1; }
  const char* Leaf() const { return leaf.c_str(); }
  bool IsRoot() const { return components.empty(); }
  bool IsDirectory() const { return exists && S_ISDIR(st.st_mode); }
  bool IsFile() const { return exists && S_ISREG(st.st_mode); }
  // "\NAND Flash\LogFiles\Trace.log" with the stored case.
  WString InstrumentPath() const;
  // FsRoot() / the components: for messages and comparisons only (every
  // operation goes through dir), so it is made only when asked for.
  std::filesystem::path Host() const;
  // The top-level folder (the volume's name), empty for the root itself.
  WString Volume() const { return components.empty() ? WString() : components.front(); }
};

// Splits an instrument path into its components: '\' and '/' separate, runs
// count as one, "." is dropped. False (kInvalidName) for "..", characters the
// instrument forbids in names, or an empty component list when allowRoot is off.
bool SplitPath(WStringView path, std::vector<WString>& components, bool allowWildcards = false);

// Resolves a path; false with the last error set when it is invalid or would
// leave the root. A missing file is not an error (exists == false).
bool Resolve(WStringView path, ResolvedPath& out);
bool ResolveComponents(const std::vector<WString>& components, ResolvedPath& out);
// The same for a writer that puts a new file in place with a rename that
// never replaces: the last component is looked up in its folder's index of
// folded names alone (no separate stat of the spelling given), which the
// shared change counts keep current without a stat of the folder. An entry
// made under that very spelling meanwhile (by another process still in its
// write, or by a host tool) makes the caller's no-replace rename fail, and
// it resolves again with Resolve.
bool ResolveForCreate(WStringView path, ResolvedPath& out);
// Only the folder: dir, components and parentExists; exists stays false and
// the leaf keeps the name given. File::Open looks the leaf up itself.
// recheck compares the cached root handle with the root's path first (after
// a folder turned out to be removed under the cached handles).
bool ResolveParent(const std::vector<WString>& components, ResolvedPath& out, bool recheck = false);

// Opens an existing entry by the spelling given, in one openat2 beneath the
// root that follows no link; -1 when that fails for any reason (a missing
// name, another case, a link, an older kernel): the caller then resolves
// component by component, which tells these apart.
int OpenExactBeneath(const std::vector<WString>& components, int oflags);
// The same for a host path relative to the root ("LogFiles/Trace.log") that
// the caller has already checked to be made of plain names.
int OpenRelativeBeneath(const char* rel, int oflags);
// The same through the held handle of rel's folder (opened beneath the root
// and held when it is not yet): one open of the leaf alone, for a reader of
// many files in few folders. False when it does not apply (no folder part,
// a folder that cannot be opened so); *fd is otherwise the open's result.
bool OpenInHeldFolder(const char* rel, int oflags, int* fd);

// The stored spelling of a name in an open folder, from the folder's index
// of folded names (re-listed only when the folder changed). False when no
// entry matches; *gone when the folder itself was removed meanwhile.
bool FindFolded(int dirFd, WStringView wanted, std::string& stored, bool* gone = nullptr);
// Our own creates and removals keep the index of that folder current, so
// that a folder with thousands of files is not listed again for each, and
// are counted for the other processes (SharedFolderCounts). Called once the
// entry is made or gone, never under the usage lock; the walk that holds it
// hands its counts over.
void NoteCreated(int dirFd, const std::string& hostName);
void NoteCreated(const ResolvedPath& path);  // path.leaf in path.dir
void NoteRemoved(int dirFd, const std::string& hostName);
void NoteRemoved(int dirFd, const std::string& hostName, std::atomic<uint64_t>* changes);
// A folder was renamed or removed: cached spellings of folders may be wrong.
void ForgetFolders();
// Changes whenever the root folder's handle is opened anew: at the first use
// and after the device root was found replaced (removed and made again under
// the running process). What is cached about the old root's files then no
// longer holds.
uint64_t RootGeneration();

// Re-reads st/exists of the last component (after a change).
void Refresh(ResolvedPath& path);

// Opens the last component itself (O_NOFOLLOW is always added).
Fd OpenSelf(const ResolvedPath& path, int flags);

// Creates DEVICE_ROOT/fs when it is missing (a fresh device root).
bool EnsureFsRoot();

std::string HostName(WStringView component);  // UTF-8 file name on the host

// "/proc/self/fd/N/leaf": names an entry of an open folder for the calls
// that have no *at form (extended attributes), without a second walk.
std::string FdEntryPath(int dirFd, const std::string& leaf);
// The same into out (with its terminator); false when it does not fit.
bool FdEntryPathInto(int dirFd, std::string_view leaf, char* out, size_t size);

}  // namespace plat::fs::detail
