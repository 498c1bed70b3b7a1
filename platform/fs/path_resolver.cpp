#include "platform/fs/path_resolver.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "platform/fs/errors.h"
#include "platform/fs/fs.h"
#include "platform/kernel/error.h"

namespace plat::fs::detail {
namespace {

bool IsSeparator(WChar c) { return c == u'\\' || c == u'/'; }

// Characters the instrument's file system refuses in a name. ':' also keeps
// drive-letter host paths ("C:\...") and device names out.
bool IsForbiddenInName(WChar c, bool allowWildcards) {
  if (c < 0x20) return true;
  switch (c) {
    case u'<': case u'>': case u':': case u'"': case u'|':
      return true;
    case u'?': case u'*':
      return !allowWildcards;
    default:
      return false;
  }
}

// Finds an entry of dir whose name equals wanted ignoring case; the exact
// spelling is tried first since it is by far the common case.
bool FindEntry(const std::filesystem::path& dir, WStringView wanted, std::string& found,
               struct stat& st) {
  const std::string exact = HostName(wanted);
  if (::lstat((dir / exact).c_str(), &st) == 0) {
    found = exact;
    return true;
  }
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return false;
  bool ok = false;
  while (dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    if (EqualsIgnoreCase(Utf8ToWide(name), wanted)) {
      if (::lstat((dir / std::string(name)).c_str(), &st) == 0) {
        found = std::string(name);
        ok = true;
        break;
      }
    }
  }
  ::closedir(d);
  return ok;
}

}  // namespace

std::string HostName(WStringView component) { return WideToUtf8(component); }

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

bool ResolveComponents(const std::vector<WString>& components, ResolvedPath& out) {
  out = ResolvedPath{};
  std::filesystem::path current = FsRoot();
  struct stat st {};
  bool currentExists = ::stat(current.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  out.parentExists = currentExists;
  out.exists = currentExists;
  out.st = st;
  for (size_t n = 0; n < components.size(); ++n) {
    const WString& wanted = components[n];
    out.parentExists = currentExists && S_ISDIR(st.st_mode);
    std::string name;
    struct stat entry {};
    if (out.parentExists && FindEntry(current, wanted, name, entry)) {
      if (S_ISLNK(entry.st_mode)) return Fail(err::kAccessDenied);
      out.components.push_back(Utf8ToWide(name));
      current /= name;
      st = entry;
      currentExists = true;
    } else {
      out.components.push_back(wanted);
      current /= HostName(wanted);
      currentExists = false;
      st = {};
    }
  }
  out.host = current;
  out.exists = currentExists;
  out.st = st;
  if (components.empty()) out.parentExists = out.exists;
  return true;
}

bool Resolve(WStringView path, ResolvedPath& out) {
  std::vector<WString> components;
  if (!SplitPath(path, components)) return false;
  return ResolveComponents(components, out);
}

void Refresh(ResolvedPath& path) {
  path.exists = ::lstat(path.host.c_str(), &path.st) == 0;
  if (!path.exists) path.st = {};
}

bool EnsureFsRoot() {
  std::error_code ec;
  std::filesystem::create_directories(FsRoot(), ec);
  if (ec) return Fail(ErrorFromErrno(ec.value()));
  return true;
}

}  // namespace plat::fs::detail

namespace plat::fs {

std::filesystem::path FsRoot() { return DeviceRoot() / "fs"; }

bool ToHostPath(WStringView instrumentPath, std::filesystem::path& out) {
  detail::ResolvedPath rp;
  if (!detail::Resolve(instrumentPath, rp)) return false;
  out = rp.host;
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
