// The display's part in the window manager (top_level_display.h).
#include "platform/gui/windows/top_level_display.h"

#include <atomic>
#include <mutex>

namespace plat {
namespace {

// Keeps two process-wide slots through which the display serves the window manager: a callback run
// before a top-level window is made, and the attached mapping, shared under a mutex.
std::atomic<void (*)()> g_ensureDisplay{nullptr};

struct Attached {
  std::mutex mutex;
  std::shared_ptr<display::Mapping> mapping;
};
Attached& AttachedSlot() {
  static Attached* a = new Attached();  // outlives static destructors of users
  return *a;
}

}  // namespace

void SetTopLevelDisplay(void (*ensureDisplay)()) {
  g_ensureDisplay.store(ensureDisplay, std::memory_order_release);
}

void EnsureTopLevelDisplay() {
  // The acquire load pairs with the release store; with no callback stored, nothing happens.
  if (auto* ensure = g_ensureDisplay.load(std::memory_order_acquire)) ensure();
}

std::shared_ptr<display::Mapping> AttachedInstrumentDisplay() {
  Attached& a = AttachedSlot();
  std::lock_guard<std::mutex> lock(a.mutex);
  // Returns a counted copy, so the mapping outlives a later replacement of the slot.
  return a.mapping;
}

void SetAttachedInstrumentDisplay(std::shared_ptr<display::Mapping> mapping) {
  Attached& a = AttachedSlot();
  std::lock_guard<std::mutex> lock(a.mutex);
  a.mapping = std::move(mapping);
}

}  // namespace plat
