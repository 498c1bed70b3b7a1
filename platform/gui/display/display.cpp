// The display frame, its lock and the choice of backend: a frame of this
// process (headless, sdl) or the instrument's shared frame (display_file.h).
#include "platform/gui/display/display.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/gui/display/backends.h"
#include "platform/gui/drawing/frame.h"
#include "platform/gui/drawing/gdi_internal.h"
#include "platform/gui/windows/display_file.h"
#include "platform/gui/windows/top_level_display.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/device_root.h"
#include "platform/kernel/instrument_clock.h"

namespace plat {
namespace {

struct DisplayState {
  std::mutex frameMutex;  // guards frame, pixels, open and shared
  std::vector<uint8_t> frame;
  PixelBuffer pixels;
  bool open = false;
  std::shared_ptr<display::Mapping> shared;  // the instrument's frame when attached
  display::Mapping* sharedLocked = nullptr;  // whose lock FrameMutex holds
  // The backend is replaced only by Open/Close, never while drawing runs on
  // another thread; backendMutex keeps Open/Close themselves serial.
  std::mutex backendMutex;
  std::unique_ptr<DisplayBackend> backend;
  std::atomic<DisplayBackend*> current{nullptr};
  std::atomic<display::Mapping*> currentShared{nullptr};
  std::atomic<uint64_t> changes{0};
};

DisplayState& State() {
  static DisplayState* s = new DisplayState();  // outlives static destructors of users
  return *s;
}

class InstrumentBackend final : public DisplayBackend {
 public:
  const char* Name() const override { return "instrument"; }
  void FrameChanged() override {}
};

}  // namespace

namespace {

// The frame that window DCs draw into (frame.h) is this display's.
class DisplayFrame final : public FrameSource {
 public:
  // The threads of this process queue on the local mutex; the shared
  // frame's robust mutex then excludes the other processes.
  void Lock() override {
    DisplayState& s = State();
    s.frameMutex.lock();
    if (s.shared && s.shared->Lock()) s.sharedLocked = s.shared.get();
  }
  void Unlock() override {
    DisplayState& s = State();
    if (s.sharedLocked) s.sharedLocked->Unlock();
    s.sharedLocked = nullptr;
    s.frameMutex.unlock();
  }
  PixelBuffer* FrameUnlocked() override {
    DisplayState& s = State();
    return s.open ? &s.pixels : nullptr;
  }
  void Changed() override {
    DisplayState& s = State();
    s.changes.fetch_add(1, std::memory_order_relaxed);
    if (display::Mapping* m = s.currentShared.load()) m->MarkChanged();
    if (DisplayBackend* b = s.current.load()) b->FrameChanged();
  }
  void Publish() override {
    if (display::Mapping* m = State().currentShared.load()) m->WakeWaiters();
  }
};

// Before main, and before the static initialisers of the default priority:
// a program may make windows from one of those (a test that becomes its own
// child process does), and the frame and the first top-level window find
// the display through these. The source is never destroyed: drawing may
// run in static destructors of the display's users.
[[gnu::constructor(101)]] void InstallDisplay() {
  SetFrameSource(new DisplayFrame());
  SetTopLevelDisplay([] {
    if (!IsDisplayOpen()) AttachInstrumentDisplay();
  });
}

}  // namespace

bool OpenDisplay(int32_t width, int32_t height, const std::string& requested) {
  if (width <= 0 || height <= 0 || width > 8192 || height > 8192) return false;
  // The instrument's programs have one display, the instrument's, whatever
  // they ask for; the power switch shows it.
  if (const char* program = std::getenv(kInstrumentClockEnv);
      program && *program == '1' && AttachInstrumentDisplay())
    return true;
  CloseDisplay();
  DisplayState& s = State();
  std::lock_guard<std::mutex> serial(s.backendMutex);
  {
    std::lock_guard<std::mutex> lock(s.frameMutex);
    s.frame.assign(size_t(Stride24(width)) * size_t(height), 0);
    s.pixels = PixelBuffer{s.frame.data(), width, height, Stride24(width), false};
    s.open = true;
  }
  s.changes = 0;
  std::string name = requested;
  if (const char* env = std::getenv("ULMIX_DISPLAY"); env && *env && name == "auto") name = env;
  bool ok = true;
  if (name == "sdl" || name == "auto") {
    const char* x = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    if (name == "sdl" || (x && *x) || (wl && *wl)) s.backend = CreateSdlBackend(width, height);
    if (!s.backend && name == "sdl") ok = false;
  }
  if (!s.backend) s.backend = CreateHeadlessBackend();
  s.current = s.backend.get();
  return ok;
}

bool AttachInstrumentDisplay() {
  std::shared_ptr<display::Mapping> m = display::Mapping::Open(DeviceRoot());
  if (!m) return false;
  CloseDisplay();
  DisplayState& s = State();
  std::lock_guard<std::mutex> serial(s.backendMutex);
  {
    std::lock_guard<std::mutex> lock(s.frameMutex);
    s.frame.clear();
    s.pixels = m->Pixels();
    s.shared = m;
    SetAttachedInstrumentDisplay(m);
    s.open = true;
  }
  s.changes = 0;
  s.backend = std::make_unique<InstrumentBackend>();
  s.current = s.backend.get();
  s.currentShared = m.get();
  return true;
}

bool IsInstrumentDisplayAttached() {
  std::lock_guard<std::mutex> lock(State().frameMutex);
  return State().shared != nullptr;
}

void CloseDisplay() {
  DisplayState& s = State();
  std::lock_guard<std::mutex> serial(s.backendMutex);
  s.current = nullptr;
  s.currentShared = nullptr;
  s.backend.reset();
  std::lock_guard<std::mutex> lock(s.frameMutex);
  s.open = false;
  s.frame.clear();
  s.pixels = PixelBuffer{};
  s.shared.reset();
  SetAttachedInstrumentDisplay(nullptr);
}

bool IsDisplayOpen() {
  std::lock_guard<std::mutex> lock(State().frameMutex);
  return State().open;
}

std::string DisplayBackendName() {
  DisplayState& s = State();
  std::lock_guard<std::mutex> serial(s.backendMutex);
  return s.backend ? s.backend->Name() : "";
}

int32_t DisplayWidth() {
  std::lock_guard<std::mutex> lock(State().frameMutex);
  return State().pixels.width;
}

int32_t DisplayHeight() {
  std::lock_guard<std::mutex> lock(State().frameMutex);
  return State().pixels.height;
}

DisplayFrameLock::DisplayFrameLock() {
  DisplayFrameMutex().lock();
}
DisplayFrameLock::~DisplayFrameLock() {
  DisplayFrameMutex().unlock();
}
bool DisplayFrameLock::Valid() const {
  return State().open;
}
const PixelBuffer& DisplayFrameLock::Pixels() const {
  return State().pixels;
}

COLORREF GetDisplayPixel(int32_t x, int32_t y) {
  DisplayFrameLock lock;
  const PixelBuffer& p = lock.Pixels();
  if (!lock.Valid() || x < 0 || y < 0 || x >= p.width || y >= p.height) return CLR_INVALID;
  return ReadPixel(p.Pixel(x, y));
}

bool WriteFramePng(const std::string& hostPath) {
  std::vector<uint8_t> copy;
  PixelBuffer p;
  {
    DisplayFrameLock lock;
    if (!lock.Valid()) return false;
    p = lock.Pixels();
    copy.assign(p.bits, p.bits + size_t(p.stride) * size_t(p.height));
  }
  p.bits = copy.data();
  return WritePixelsPng(p, hostPath);
}

namespace {

template <size_t N>
void CopyName(char16_t (&field)[N], WStringView text) {
  const size_t n = std::min(text.size(), N - 1);
  std::copy(text.begin(), text.begin() + long(n), field);
  std::fill(field + n, field + N, u'\0');
}

}  // namespace

void NoteScreenShown(WStringView name) {
  std::shared_ptr<display::Mapping> m = AttachedInstrumentDisplay();
  if (!m) return;
  const uint32_t tick = GetTickCount();
  display::ScopedLock lock(*m);
  display::Head& h = m->head();
  if (h.screenNotes < display::kMaxScreenNotes) {
    h.screens[h.screenNotes].tick = tick;
    CopyName(h.screens[h.screenNotes].name, name);
  }
  if (h.screenNotes < UINT32_MAX) ++h.screenNotes;
}

void NoteStatusText(WStringView text) {
  std::shared_ptr<display::Mapping> m = AttachedInstrumentDisplay();
  if (!m) return;
  const uint32_t tick = GetTickCount();
  display::ScopedLock lock(*m);
  m->head().statusTick = tick;
  CopyName(m->head().statusText, text);
}

uint64_t DisplayFrameChanges() {
  return State().changes.load();
}

}  // namespace plat
