#include "platform/fs/path_resolver.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <mutex>
#include <system_error>
#include <unordered_map>

#include "platform/fs/errors.h"
#include "platform/fs/folded_names.h"
#include "platform/fs/folder_index.h"
#include "platform/fs/fs.h"
#include "platform/fs/volumes.h"
#include "platform/kernel/error.h"

namespace plat::fs::detail {

void Fd::Reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

namespace {

bool IsSeparator(WChar c) {
  return c == u'\\' || c == u'/';
}

// Characters the instrument's file system refuses in a name. ':' also keeps
// drive-letter host paths ("C:\...") and device names out.
bool IsForbiddenInName(WChar c, bool allowWildcards) {
  if (c < 0x20) return true;
  switch (c) {
    case u'<':
    case u'>':
    case u':':
    case u'"':
    case u'|':
      return true;
    case u'?':
    case u'*':
      return !allowWildcards;
    default:
      return false;
  }
}

// --- the root folder, opened once per device root ----------------------------

struct RootState {
  std::mutex mutex;
  std::string path;
  uint64_t generation = 0;  // DeviceRootGeneration() that path was taken at
  std::shared_ptr<const Fd> fd;
};
RootState& Root() {
  static RootState r;
  return r;
}
// Raised each time a root handle is opened: the first time, and whenever the
// device root was replaced (see RootGeneration).
std::atomic<uint64_t> g_rootGeneration{0};

// The open root; null when DEVICE_ROOT/fs does not exist. With recheck, a
// cached handle is compared with what the path names now (a root removed and
// made anew by a test or a fresh image) and replaced when they differ.
std::shared_ptr<const Fd> RootDir(bool recheck = false) {
  RootState& r = Root();
  const uint64_t generation = DeviceRootGeneration();
  std::lock_guard lock(r.mutex);
  // Every file operation passes here: the usual case compares a number, not
  // the root's path.
  if (r.fd && r.generation == generation && !recheck) return r.fd;
  const std::string path = FsRoot().string();
  r.generation = generation;
  if (r.fd && r.path == path && !recheck) return r.fd;
  if (r.fd && r.path == path) {
    struct stat now {
    }, held{};
    if (::stat(path.c_str(), &now) == 0 && ::fstat(r.fd->Get(), &held) == 0 && now.st_dev == held.st_dev &&
        now.st_ino == held.st_ino && held.st_nlink > 0)
      return r.fd;
  }
  r.fd.reset();
  r.path = path;
  ForgetFolders();
  const int fd = ::open(path.c_str(), kDirFlags);
  if (fd < 0) return nullptr;
  r.fd = std::make_shared<const Fd>(fd);
  g_rootGeneration.fetch_add(1);
  return r.fd;
}

std::atomic<bool> g_noOpenat2{false};

// Opens rel (folders separated by '/') beneath root without following any
// link; errno on failure (ELOOP for a link on the way).
int OpenBeneath(int root, const std::string& rel) {
  if (!g_noOpenat2.load(std::memory_order_relaxed)) {
    struct open_how how {};
    how.flags = kDirFlags;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, root, rel.c_str(), &how, sizeof how);
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return int(fd);
    g_noOpenat2 = true;  // an older kernel or a sandbox that refuses it
  }
  // The same, one level at a time.
  int cur = ::dup(root);
  size_t pos = 0;
  while (cur >= 0 && pos < rel.size()) {
    const size_t slash = rel.find('/', pos);
    const std::string part = rel.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
    pos = slash == std::string::npos ? rel.size() : slash + 1;
    const int next = ::openat(cur, part.c_str(), kDirFlags | O_NOFOLLOW);
    const int saved = errno;
    ::close(cur);
    errno = saved;
    cur = next;
  }
  return cur;
}

// A link where a folder was expected: refused, wherever it points.
bool IsLinkError(int error) {
  return error == ELOOP;
}

enum class Step { Found, Missing, Link, Gone };

// One level down from dir: the stored spelling of wanted, opened as a folder.
Step Descend(int dir, WStringView wanted, std::string& stored, Fd& next) {
  const std::string exact = HostName(wanted);
  // A link, or a file where a folder should be.
  auto notAFolder = [dir](const std::string& name) {
    struct stat st {};
    const bool link = IsLinkError(errno) ||
                      (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode));
    return link ? Step::Link : Step::Missing;
  };
  int fd = ::openat(dir, exact.c_str(), kDirFlags | O_NOFOLLOW);
  if (fd >= 0) {
    stored = exact;
    next = Fd(fd);
    return Step::Found;
  }
  if (errno != ENOENT) return notAFolder(exact);
  bool gone = false;
  std::string variant;
  if (!FindFolded(dir, wanted, variant, &gone)) return gone ? Step::Gone : Step::Missing;
  fd = ::openat(dir, variant.c_str(), kDirFlags | O_NOFOLLOW);
  if (fd < 0) return notAFolder(variant);
  stored = variant;
  next = Fd(fd);
  return Step::Found;
}

WString FoldedKey(const std::vector<WString>& components, size_t count) {
  WString key;
  for (size_t i = 0; i < count; ++i) {
    key += Fold(components[i]);
    key += u'/';
  }
  return key;
}

// Splits "a/b/c" (stored host names) back into wide components.
void SetStored(std::vector<WString>& out, const std::string& rel) {
  size_t pos = 0;
  while (pos <= rel.size()) {
    const size_t slash = rel.find('/', pos);
    const size_t end = slash == std::string::npos ? rel.size() : slash;
    out.push_back(Utf8ToWide(std::string_view(rel).substr(pos, end - pos)));
    if (slash == std::string::npos) break;
    pos = slash + 1;
  }
}

enum class ParentResult { Ok, Denied, Gone };

ParentResult OpenParent(const std::shared_ptr<const Fd>& root, const std::vector<WString>& components,
                        ResolvedPath& out) {
  const size_t folders = components.size() - 1;
  out.components.clear();
  if (folders == 0) {
    out.dir = root;
    out.parentExists = true;
    return ParentResult::Ok;
  }
  // The spelling given, which is the stored one nearly always.
  std::string given;
  for (size_t i = 0; i < folders; ++i) {
    if (i) given += '/';
    given += HostName(components[i]);
  }
  IndexState& s = Indexes();
  const FolderCounts counts = SharedFolderCounts();
  const uint64_t renames = counts.renames;
  out.changes = counts.changes;
  {
    std::lock_guard lock(s.mutex);
    if (auto held = HeldFolder(root->Get(), given, counts, out)) {
      out.dir = std::move(held);
      out.parentExists = true;
      return ParentResult::Ok;
    }
  }
  int fd = OpenBeneath(root->Get(), given);
  if (fd < 0 && IsLinkError(errno)) return ParentResult::Denied;
  std::string rel = given;
  const WString key = fd < 0 ? FoldedKey(components, folders) : WString();
  if (fd < 0) {
    std::string cached;
    {
      std::lock_guard lock(s.mutex);
      const auto it = s.spellings.find(key);
      if (it != s.spellings.end()) cached = it->second;
    }
    if (!cached.empty() && cached != given) {
      fd = OpenBeneath(root->Get(), cached);
      if (fd < 0 && IsLinkError(errno)) return ParentResult::Denied;
      if (fd >= 0) rel = cached;
    }
  }
  if (fd >= 0) {
    SetStored(out.components, rel);
    out.dir = std::make_shared<const Fd>(fd);
    out.parentExists = true;
    HoldFolder(given, out.dir, rel, out.components, renames);
    return ParentResult::Ok;
  }
  // A level is missing or spelled in another case: walk it.
  Fd cur;
  int curFd = root->Get();
  rel.clear();
  for (size_t i = 0; i < folders; ++i) {
    std::string stored;
    Fd next;
    const Step step = curFd >= 0 ? Descend(curFd, components[i], stored, next) : Step::Missing;
    if (step == Step::Link) return ParentResult::Denied;
    if (step == Step::Gone) return ParentResult::Gone;
    if (step == Step::Missing) {
      for (size_t j = i; j < folders; ++j) out.components.push_back(components[j]);
      out.parentExists = false;
      out.dir.reset();
      return ParentResult::Ok;
    }
    out.components.push_back(Utf8ToWide(stored));
    if (i) rel += '/';
    rel += stored;
    cur = std::move(next);
    curFd = cur.Get();
  }
  {
    std::lock_guard lock(s.mutex);
    if (s.spellings.size() >= kMaxSpellings) s.spellings.clear();
    s.spellings[key] = rel;
  }
  out.dir = std::make_shared<const Fd>(std::move(cur));
  out.parentExists = true;
  HoldFolder(given, out.dir, rel, out.components, renames);
  return ParentResult::Ok;
}

enum class Outcome { Ok, Failed, Gone };

// Gone (a folder removed under the cached handles) is retried once against a
// fresh root handle.
Outcome ResolveParentOnce(const std::vector<WString>& components, ResolvedPath& out, bool recheck) {
  out = ResolvedPath{};
  const std::shared_ptr<const Fd> root = RootDir(recheck);
  // A folder found removed under a held handle (by a host tool, which the
  // counts do not see) is opened anew from the root.
  if (recheck) ForgetFolders();
  if (!root) {
    out.components = components;
    out.parentExists = false;
    if (!components.empty()) out.leaf = HostName(components.back());
    return Outcome::Ok;
  }
  if (components.empty()) {
    out.dir = root;
    out.leaf = ".";
    out.parentExists = true;
    return Outcome::Ok;
  }
  switch (OpenParent(root, components, out)) {
    case ParentResult::Denied:
      Fail(err::kAccessDenied);
      return Outcome::Failed;
    case ParentResult::Gone:
      return Outcome::Gone;
    case ParentResult::Ok:
      break;
  }
  out.components.push_back(components.back());
  out.leaf = HostName(components.back());
  return Outcome::Ok;
}

// Looks the last component up in its open folder.
bool FindLeaf(ResolvedPath& out, bool* gone) {
  if (!out.parentExists) return true;
  struct stat st {};
  if (::fstatat(out.DirFd(), out.Leaf(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (out.IsRoot()) return true;
    std::string stored;
    if (!FindFolded(out.DirFd(), out.components.back(), stored, gone)) return true;
    if (::fstatat(out.DirFd(), stored.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return true;
    out.leaf = stored;
    out.components.back() = Utf8ToWide(stored);
  }
  if (S_ISLNK(st.st_mode)) return Fail(err::kAccessDenied);
  out.exists = true;
  out.st = st;
  return true;
}

// FindLeaf through the folder's index: a match is stat'ed under its stored
// spelling, no match means no entry.
bool FindLeafIndexed(ResolvedPath& out, bool* gone) {
  if (!out.parentExists) return true;
  if (out.IsRoot()) return FindLeaf(out, gone);
  std::string stored;
  bool found = false;
  if (out.dirIndexCurrent || out.dirStKnown) {
    IndexState& s = Indexes();
    std::lock_guard lock(s.mutex);
    DirIndex* index = nullptr;
    if (out.dirIndexCurrent) {  // nobody changed the folder since its index was complete
      const DirKey key{out.dirDev, out.dirIno};
      const auto it = s.dirs.find(key);
      if (it != s.dirs.end() && CountedCurrent(it->second, ChangeCountOf(out.changes, key)))
        index = &it->second;
      if (index == nullptr && ::fstat(out.DirFd(), &out.dirSt) == 0) out.dirStKnown = true;
    }
    // Otherwise the folder was just stat'ed while resolving.
    if (index == nullptr && out.dirStKnown) index = CurrentIndexOf(out.DirFd(), out.dirSt, gone, out.changes);
    if (index != nullptr) {
      const std::string* name = index->names.Find(Fold(out.components.back()));
      found = name != nullptr;
      if (found) stored = *name;
    }
  } else {
    found = FindFolded(out.DirFd(), out.components.back(), stored, gone);
  }
  if (!found) return true;
  struct stat st {};
  if (::fstatat(out.DirFd(), stored.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return true;
  if (stored != out.leaf) {
    out.leaf = stored;
    out.components.back() = Utf8ToWide(stored);
  }
  if (S_ISLNK(st.st_mode)) return Fail(err::kAccessDenied);
  out.exists = true;
  out.st = st;
  return true;
}

}  // namespace

std::string HostName(WStringView component) {
  return WideToUtf8(component);
}

bool FdEntryPathInto(int dirFd, std::string_view leaf, char* out, size_t size) {
  constexpr std::string_view kPrefix = "/proc/self/fd/";
  if (size < kPrefix.size() + 12 + leaf.size() + 1) return false;
  char* p = std::copy(kPrefix.begin(), kPrefix.end(), out);
  p = std::to_chars(p, p + 11, dirFd).ptr;
  *p++ = '/';
  p = std::copy(leaf.begin(), leaf.end(), p);
  *p = '\0';
  return true;
}

std::string FdEntryPath(int dirFd, const std::string& leaf) {
  return "/proc/self/fd/" + std::to_string(dirFd) + "/" + leaf;
}

std::filesystem::path ResolvedPath::Host() const {
  std::filesystem::path host = FsRoot();
  for (const WString& c : components) host /= HostName(c);
  return host;
}

WString ResolvedPath::InstrumentPath() const {
  WString out;
  for (const WString& c : components) {
    out += u'\\';
    out += c;
  }
  if (out.empty()) out = u"\\";
  return out;
}

bool SplitPath(WStringView path, std::vector<WString>& components, bool allowWildcards) {
  components.clear();
  size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && IsSeparator(path[i])) ++i;
    const size_t start = i;
    while (i < path.size() && !IsSeparator(path[i])) ++i;
    if (i == start) break;
    WStringView part = path.substr(start, i - start);
    if (part == u".") continue;
    if (part == u"..") return Fail(err::kInvalidName);
    for (WChar c : part) {
      if (IsForbiddenInName(c, allowWildcards)) return Fail(err::kInvalidName);
    }
    components.emplace_back(part);
  }
  return true;
}

int OpenExactBeneath(const std::vector<WString>& components, int oflags) {
  if (components.empty() || g_noOpenat2.load(std::memory_order_relaxed)) return -1;
  std::string rel;
  for (const WString& c : components) {
    if (!rel.empty()) rel += '/';
    rel += HostName(c);
  }
  return OpenRelativeBeneath(rel.c_str(), oflags);
}

int OpenRelativeBeneath(const char* rel, int oflags) {
  if (g_noOpenat2.load(std::memory_order_relaxed)) return -1;
  const std::shared_ptr<const Fd> root = RootDir();
  if (!root) return -1;
  struct open_how how {};
  how.flags = uint64_t(oflags) | O_NOFOLLOW | O_CLOEXEC;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const long fd = ::syscall(SYS_openat2, root->Get(), rel, &how, sizeof how);
  return fd >= 0 ? int(fd) : -1;
}

bool OpenInHeldFolder(const char* rel, int oflags, int* fd) {
  const char* const slash = std::strrchr(rel, '/');
  if (slash == nullptr || slash == rel || slash[1] == '\0') return false;
  const std::shared_ptr<const Fd> root = RootDir();
  if (!root) return false;
  const std::string given(rel, size_t(slash - rel));
  const uint64_t renames = FolderRenames();
  std::shared_ptr<const Fd> dir;
  {
    IndexState& s = Indexes();
    std::lock_guard lock(s.mutex);
    dir = HeldFolderForRead(root->Get(), given, renames);
  }
  if (!dir) {
    const int opened = OpenBeneath(root->Get(), given);
    if (opened < 0) return false;
    dir = std::make_shared<const Fd>(opened);
    std::vector<WString> components;
    SetStored(components, given);
    HoldFolder(given, dir, given, components, renames);
  }
  *fd = ::openat(dir->Get(), slash + 1, oflags | O_NOFOLLOW | O_CLOEXEC);
  return true;
}

bool FindFolded(int dirFd, WStringView wanted, std::string& stored, bool* gone) {
  IndexState& s = Indexes();
  std::lock_guard lock(s.mutex);
  DirIndex* index = CurrentIndex(dirFd, gone);
  if (index == nullptr) return false;
  const std::string* name = index->names.Find(Fold(wanted));
  if (name == nullptr) return false;
  stored = *name;
  return true;
}

void NoteCreated(int dirFd, const std::string& hostName) {
  NoteChange(dirFd, nullptr, SharedFolderCounts().changes, hostName, true);
}
void NoteCreated(const ResolvedPath& path) {
  const DirKey key{path.dirDev, path.dirIno};
  NoteChange(path.DirFd(), path.dirKeyKnown ? &key : nullptr, SharedFolderCounts().changes, path.leaf, true);
}
void NoteRemoved(int dirFd, const std::string& hostName) {
  NoteChange(dirFd, nullptr, SharedFolderCounts().changes, hostName, false);
}
void NoteRemoved(int dirFd, const std::string& hostName, std::atomic<uint64_t>* changes) {
  NoteChange(dirFd, nullptr, changes, hostName, false);
}

void ForgetFolders() {
  IndexState& s = Indexes();
  std::lock_guard lock(s.mutex);
  s.spellings.clear();
  s.held.clear();
}

uint64_t RootGeneration() {
  // The first handle is opened before anyone compares generations; after
  // that every write asks (the usage count), so it is a load, not a lookup.
  if (g_rootGeneration.load(std::memory_order_acquire) == 0) RootDir();
  return g_rootGeneration.load(std::memory_order_acquire);
}

bool ResolveParent(const std::vector<WString>& components, ResolvedPath& out, bool recheck) {
  switch (ResolveParentOnce(components, out, recheck)) {
    case Outcome::Ok:
      return true;
    case Outcome::Failed:
      return false;
    case Outcome::Gone:
      break;
  }
  return !recheck && ResolveParent(components, out, true) ? true : Fail(err::kPathNotFound);
}

bool ResolveComponents(const std::vector<WString>& components, ResolvedPath& out) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!ResolveParent(components, out, attempt > 0)) return false;
    bool gone = false;
    if (!FindLeaf(out, &gone)) return false;
    if (!gone) return true;
  }
  return true;
}

namespace {

// Where path ends in a plain name: the length of the folder part before it.
size_t FolderPartOf(WStringView path) {
  const size_t cut = path.find_last_of(u"\\/");
  return cut == WStringView::npos || cut == 0 || cut + 1 >= path.size() ? 0 : cut;
}

// The fast way for a path in the folder of the last create: its components
// and handle are the held ones, and only the leaf is split and checked.
// False when that does not apply (the caller then resolves in full).
bool ResolveInLastFolder(WStringView path, ResolvedPath& out) {
  const size_t cut = FolderPartOf(path);
  if (cut == 0) return false;
  const WStringView leafText = path.substr(cut + 1);
  if (leafText == u"." || leafText == u"..") return false;
  for (WChar c : leafText)
    if (IsForbiddenInName(c, false)) return false;
  const std::shared_ptr<const Fd> root = RootDir();
  if (!root) return false;
  const FolderCounts counts = SharedFolderCounts();
  IndexState& s = Indexes();
  std::lock_guard lock(s.mutex);
  if (s.lastGiven.empty() || WStringView(s.lastParent) != path.substr(0, cut)) return false;
  out = ResolvedPath{};
  out.changes = counts.changes;
  auto held = HeldFolder(root->Get(), s.lastGiven, counts, out);
  if (!held) return false;
  out.dir = std::move(held);
  out.parentExists = true;
  out.components.emplace_back(leafText);
  out.leaf = HostName(leafText);
  return true;
}

void NoteLastFolder(WStringView path, const std::vector<WString>& components) {
  // Only where the folder part names exactly the folders before the leaf
  // ("\Rec\." names Rec itself, with no leaf).
  const size_t cut = FolderPartOf(path);
  if (cut == 0 || components.size() < 2 || WStringView(components.back()) != path.substr(cut + 1)) return;
  std::string given;
  for (size_t i = 0; i + 1 < components.size(); ++i) {
    if (i) given += '/';
    given += HostName(components[i]);
  }
  IndexState& s = Indexes();
  std::lock_guard lock(s.mutex);
  s.lastParent.assign(path.substr(0, cut));
  s.lastGiven = std::move(given);
}

}  // namespace

bool ResolveForCreate(WStringView path, ResolvedPath& out) {
  bool gone = false;
  if (ResolveInLastFolder(path, out)) {
    if (!FindLeafIndexed(out, &gone)) return false;
    if (!gone) return true;
  }
  std::vector<WString> components;
  if (!SplitPath(path, components)) return false;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!ResolveParent(components, out, attempt > 0)) return false;
    gone = false;
    if (!FindLeafIndexed(out, &gone)) return false;
    if (!gone) {
      if (out.parentExists) NoteLastFolder(path, components);
      return true;
    }
  }
  return true;
}

bool Resolve(WStringView path, ResolvedPath& out) {
  std::vector<WString> components;
  if (!SplitPath(path, components)) return false;
  return ResolveComponents(components, out);
}

void Refresh(ResolvedPath& path) {
  path.exists = path.DirFd() >= 0 && ::fstatat(path.DirFd(), path.Leaf(), &path.st, AT_SYMLINK_NOFOLLOW) == 0;
  if (!path.exists) path.st = {};
}

Fd OpenSelf(const ResolvedPath& path, int flags) {
  if (path.DirFd() < 0) {
    errno = ENOENT;
    return Fd();
  }
  return Fd(::openat(path.DirFd(), path.Leaf(), flags | O_NOFOLLOW | O_CLOEXEC));
}

bool EnsureFsRoot() {
  std::error_code ec;
  std::filesystem::create_directories(FsRoot(), ec);
  if (ec) return Fail(ErrorFromErrno(ec.value()));
  return true;
}

}  // namespace plat::fs::detail

namespace plat::fs {

std::filesystem::path FsRoot() {
  return DeviceRoot() / "fs";
}

bool ToHostPath(WStringView instrumentPath, std::filesystem::path& out) {
  detail::ResolvedPath rp;
  if (!detail::Resolve(instrumentPath, rp)) return false;
  out = rp.Host();
  return true;
}

bool ToInstrumentPath(const std::filesystem::path& hostPath, WString& out) {
  const std::filesystem::path root = FsRoot().lexically_normal();
  const std::filesystem::path rel = hostPath.lexically_normal().lexically_relative(root);
  if (rel.empty()) return detail::Fail(err::kInvalidName);
  WString result;
  for (const auto& part : rel) {
    const std::string s = part.string();
    if (s == "..") return detail::Fail(err::kInvalidName);
    if (s == "." || s.empty()) continue;
    result += u'\\';
    result += Utf8ToWide(s);
  }
  out = result.empty() ? WString(u"\\") : result;
  return true;
}

}  // namespace plat::fs
