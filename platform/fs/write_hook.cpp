#include "platform/fs/write_hook.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "platform/fs/fs.h"

namespace plat::fs {
namespace {

std::atomic<uint64_t> g_writeCount{0};
std::mutex g_hookMutex;
std::shared_ptr<const WriteHook> g_hook;

// 0 = no cut. Read once: the power-cut harness sets it before the start.
uint64_t CutAfter() {
  static const uint64_t value = [] {
    const char* text = std::getenv("ULMIX_FS_CUT_AFTER_WRITES");
    if (text == nullptr || *text == '\0') return uint64_t{0};
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 10);
    return (end != nullptr && *end == '\0') ? static_cast<uint64_t>(v) : uint64_t{0};
  }();
  return value;
}

}  // namespace

void SetWriteHook(WriteHook hook) {
  std::lock_guard lock(g_hookMutex);
  g_hook = hook ? std::make_shared<const WriteHook>(std::move(hook)) : nullptr;
}

uint64_t WriteCount() { return g_writeCount.load(); }

namespace detail {

void BeforeWrite(WStringView instrumentPath) {
  const uint64_t ordinal = ++g_writeCount;
  const uint64_t cut = CutAfter();
  if (cut != 0 && ordinal == cut) ::_exit(137);  // as a power cut: no clean-up, no flush
  std::shared_ptr<const WriteHook> hook;
  {
    std::lock_guard lock(g_hookMutex);
    hook = g_hook;
  }
  if (hook) (*hook)(ordinal, instrumentPath);
}

}  // namespace detail
}  // namespace plat::fs
