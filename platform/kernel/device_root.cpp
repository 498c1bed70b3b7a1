// One device root per process, chosen before the platform is used and handed
// to child processes through ULMIX_ROOT, so that the shell and the firmware
// it starts see the same instrument.
#include "platform/kernel/device_root.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <optional>

namespace plat {
namespace {

std::mutex& RootMutex() {
  static std::mutex m;
  return m;
}
std::optional<std::filesystem::path>& RootSlot() {
  static std::optional<std::filesystem::path> root;
  return root;
}

std::atomic<uint64_t> g_generation{1};

std::filesystem::path MakeAbsolute(const std::filesystem::path& p) {
  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(p, ec);
  return (ec ? p : abs).lexically_normal();
}

}  // namespace

void SetDeviceRoot(const std::filesystem::path& deviceRoot) {
  const std::filesystem::path abs = MakeAbsolute(deviceRoot);
  std::lock_guard<std::mutex> lock(RootMutex());
  RootSlot() = abs;
  ::setenv("ULMIX_ROOT", abs.c_str(), 1);
  g_generation.fetch_add(1, std::memory_order_acq_rel);
}

uint64_t DeviceRootGeneration() {
  return g_generation.load(std::memory_order_acquire);
}

std::filesystem::path DeviceRoot() {
  std::lock_guard<std::mutex> lock(RootMutex());
  auto& root = RootSlot();
  if (!root) {
    const char* env = std::getenv("ULMIX_ROOT");
    root = MakeAbsolute(env != nullptr && *env != '\0' ? std::filesystem::path(env)
                                                       : std::filesystem::path("ulmix-device"));
  }
  return *root;
}

}  // namespace plat
