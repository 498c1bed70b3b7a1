// What a running program knows about itself: its instrument path and the
// command line it was started with.
#include <unistd.h>

#include <filesystem>
#include <mutex>

#include "platform/fs/fs.h"
#include "platform/process/process.h"

namespace plat {
namespace {

std::mutex& CommandLineMutex() {
  static std::mutex m;
  return m;
}
WString& CommandLineText() {
  static WString text;
  return text;
}

WString FindModuleFileName() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return u"\\Windows\\";
  WString path;
  if (fs::ToInstrumentPath(exe, path)) return path;
  // The link names the resolved path; the device root may have been given
  // through a symbolic link (/tmp on some hosts), so compare resolved forms.
  const std::filesystem::path root = std::filesystem::canonical(fs::FsRoot(), ec);
  if (!ec) {
    const std::filesystem::path rel = exe.lexically_relative(root);
    if (!rel.empty() && *rel.begin() != ".." && fs::ToInstrumentPath(fs::FsRoot() / rel, path)) return path;
  }
  // Tests and tools run from the build tree; their application directory is
  // still the device's "\Windows\".
  return u"\\Windows\\" + Utf8ToWide(exe.filename().string());
}

// The last answer and the device root it was found in: the programs ask at
// every read of their INI files, and a process's own file stays where it is.
struct KnownModuleFileName {
  std::mutex mutex;
  bool known = false;
  std::filesystem::path root;
  WString path;
};

KnownModuleFileName& Known() {
  static auto* known = new KnownModuleFileName();  // never destroyed: asked for until the end
  return *known;
}

}  // namespace

WString GetModuleFileName() {
  const std::filesystem::path root = fs::FsRoot();
  KnownModuleFileName& k = Known();
  {
    std::lock_guard<std::mutex> lock(k.mutex);
    if (k.known && k.root == root) return k.path;
  }
  WString path = FindModuleFileName();
  std::lock_guard<std::mutex> lock(k.mutex);
  k.known = true;
  k.root = root;
  k.path = path;
  return path;
}

void SetCommandLine(int argc, char** argv) {
  std::lock_guard<std::mutex> lock(CommandLineMutex());
  CommandLineText() = argc > 1 && argv != nullptr && argv[1] != nullptr ? Utf8ToWide(argv[1]) : WString();
}

WString GetCommandLine() {
  std::lock_guard<std::mutex> lock(CommandLineMutex());
  return CommandLineText();
}

}  // namespace plat
