#include "platform/fs/write_hook.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "platform/fs/fs.h"

namespace plat::fs {
namespace {

std::atomic<uint64_t> g_writeCount{0};
std::mutex g_hookMutex;
std::shared_ptr<const WriteHook> g_hook;
std::shared_ptr<const TornWriteHook> g_tornHook;
// Whether either hook is set: every write asks, and nearly always none is,
// so the answer is one load instead of the mutex and a shared pointer copy.
std::atomic<bool> g_anyHook{false};

// The last flushed state of every file changed since its last flush, kept
// only while a power-cut test asks for it. The descriptor is a duplicate, so
// the shadow outlives the handle that wrote (closing does not flush).
struct Shadow {
  int fd = -1;
  std::string flushed;
};
std::atomic<bool> g_keepShadows{false};
std::atomic<bool> g_skipHostSyncs{false};
std::mutex g_shadowMutex;
std::map<std::pair<dev_t, ino_t>, Shadow> g_shadows;

bool FileKey(int fd, std::pair<dev_t, ino_t>& key) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  key = {st.st_dev, st.st_ino};
  return true;
}

void ReadAll(int fd, std::string& out) {
  out.clear();
  char buffer[16 * 1024];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
    if (n <= 0) break;
    out.append(buffer, size_t(n));
    at += n;
  }
}

}  // namespace

void SetWriteHook(WriteHook hook) {
  std::lock_guard lock(g_hookMutex);
  g_hook = hook ? std::make_shared<const WriteHook>(std::move(hook)) : nullptr;
  g_anyHook.store(g_hook || g_tornHook, std::memory_order_release);
}

void SetTornWriteHook(TornWriteHook hook) {
  std::lock_guard lock(g_hookMutex);
  g_tornHook = hook ? std::make_shared<const TornWriteHook>(std::move(hook)) : nullptr;
  g_anyHook.store(g_hook || g_tornHook, std::memory_order_release);
}

uint64_t WriteCount() {
  return g_writeCount.load();
}

void KeepFlushedShadows(bool keep) {
  g_keepShadows.store(keep);
  if (keep) return;
  std::lock_guard lock(g_shadowMutex);
  for (auto& [key, shadow] : g_shadows) ::close(shadow.fd);
  g_shadows.clear();
}

void DropUnflushedWrites() {
  std::lock_guard lock(g_shadowMutex);
  for (auto& [key, shadow] : g_shadows) {
    const std::string& s = shadow.flushed;
    size_t done = 0;
    while (done < s.size()) {
      const ssize_t n = ::pwrite(shadow.fd, s.data() + done, s.size() - done, off_t(done));
      if (n <= 0) break;
      done += size_t(n);
    }
    if (::ftruncate(shadow.fd, off_t(s.size())) != 0) {
      // nothing more can be done for this file at a power cut
    }
    ::close(shadow.fd);
  }
  g_shadows.clear();
}

void SkipHostSyncs(bool skip) {
  g_skipHostSyncs.store(skip);
}

void PowerCut() {
  if (g_keepShadows.load()) DropUnflushedWrites();
  ::_exit(137);
}

namespace detail {

bool HostSyncs() {
  return !g_skipHostSyncs.load();
}

bool AnyHook() {
  return g_anyHook.load(std::memory_order_acquire);
}

uint64_t CountWrite() {
  return ++g_writeCount;
}

uint64_t BeforeWrite(WStringView instrumentPath) {
  const uint64_t ordinal = ++g_writeCount;
  if (!g_anyHook.load(std::memory_order_acquire)) return ordinal;
  std::shared_ptr<const WriteHook> hook;
  {
    std::lock_guard lock(g_hookMutex);
    hook = g_hook;
  }
  if (hook) (*hook)(ordinal, instrumentPath);
  return ordinal;
}

uint64_t TornWriteLimit(uint64_t ordinal, WStringView instrumentPath, uint64_t size) {
  if (!g_anyHook.load(std::memory_order_acquire)) return size;
  std::shared_ptr<const TornWriteHook> hook;
  {
    std::lock_guard lock(g_hookMutex);
    hook = g_tornHook;
  }
  if (!hook) return size;
  const uint64_t limit = (*hook)(ordinal, instrumentPath, size);
  return limit < size ? limit : size;
}

void ShadowBeforeChange(int fd) {
  if (!g_keepShadows.load()) return;
  std::pair<dev_t, ino_t> key;
  if (!FileKey(fd, key)) return;
  std::lock_guard lock(g_shadowMutex);
  if (g_shadows.count(key)) return;
  Shadow shadow;
  shadow.fd = ::dup(fd);
  if (shadow.fd < 0) return;
  ReadAll(fd, shadow.flushed);
  g_shadows.emplace(key, std::move(shadow));
}

void ShadowFlushed(int fd) {
  if (!g_keepShadows.load()) return;
  std::pair<dev_t, ino_t> key;
  if (!FileKey(fd, key)) return;
  std::lock_guard lock(g_shadowMutex);
  const auto it = g_shadows.find(key);
  if (it == g_shadows.end()) return;
  ::close(it->second.fd);
  g_shadows.erase(it);
}

}  // namespace detail
}  // namespace plat::fs
