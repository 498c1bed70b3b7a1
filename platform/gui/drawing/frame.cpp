// The frame window DCs draw into, as its source gives it (frame.h).
#include "platform/gui/drawing/frame.h"

#include <atomic>

#include "platform/gui/drawing/gdi_internal.h"

namespace plat {
namespace {

std::atomic<FrameSource*> g_source{nullptr};

}  // namespace

void SetFrameSource(FrameSource* source) {
  // Release pairs with the acquire loads below, so a thread that sees the pointer also sees the
  // source fully set up.
  g_source.store(source, std::memory_order_release);
}

void FrameMutex::lock() {
  if (FrameSource* s = g_source.load(std::memory_order_acquire)) s->Lock();
}

void FrameMutex::unlock() {
  // The source is looked up afresh, so it must be the one that lock() used.
  if (FrameSource* s = g_source.load(std::memory_order_acquire)) s->Unlock();
}

FrameMutex& DisplayFrameMutex() {
  // Holds no state itself; it gives std::unique_lock an object whose calls reach the source.
  static FrameMutex m;
  return m;
}

PixelBuffer* DisplayFrameUnlocked() {
  FrameSource* s = g_source.load(std::memory_order_acquire);
  return s ? s->FrameUnlocked() : nullptr;
}

void NotifyFrameChanged() {
  if (FrameSource* s = g_source.load(std::memory_order_acquire)) s->Changed();
}

void PublishFrameChanges() {
  if (FrameSource* s = g_source.load(std::memory_order_acquire)) s->Publish();
}

}  // namespace plat
