#include "platform/fs/write_hook.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/fs/fs.h"

namespace plat::fs {
namespace {

std::atomic<uint64_t> g_writeCount{0};
std::mutex g_hookMutex;
std::shared_ptr<const WriteHook> g_hook;

}  // namespace

void SetWriteHook(WriteHook hook) {
  std::lock_guard lock(g_hookMutex);
  g_hook = hook ? std::make_shared<const WriteHook>(std::move(hook)) : nullptr;
}

uint64_t WriteCount() { return g_writeCount.load(); }

namespace detail {

void BeforeWrite(WStringView instrumentPath) {
  const uint64_t ordinal = ++g_writeCount;
  std::shared_ptr<const WriteHook> hook;
  {
    std::lock_guard lock(g_hookMutex);
    hook = g_hook;
  }
  if (hook) (*hook)(ordinal, instrumentPath);
}

}  // namespace detail
}  // namespace plat::fs
