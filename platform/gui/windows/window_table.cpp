// The window manager's side of the instrument's window table: every process
// that draws on the instrument display keeps its top-level windows listed in
// the display file, so that windows of different processes clip each other,
// stack in one z-order and share one foreground window (display_file.h).
#include <unistd.h>

#include "platform/gui/windows/display_file.h"
#include "platform/gui/windows/top_level_display.h"
#include "platform/gui/windows/wm_internal.h"

namespace plat::wm {
namespace {

// The mapping and its lock for one table operation.
class Table {
 public:
  Table() : m_(AttachedInstrumentDisplay()), locked_(m_ && m_->Lock()) {}
  ~Table() {
    if (locked_) m_->Unlock();
  }
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;
  explicit operator bool() const { return locked_; }
  display::Head& head() { return m_->head(); }

 private:
  std::shared_ptr<display::Mapping> m_;
  bool locked_;
};

}  // namespace

void SyncTopLevelLocked(const Window& w) {
  if (w.parent) return;
  Table t;
  if (!t) return;
  display::Head& h = t.head();
  int32_t i = display::FindEntry(h, w.handle);
  if (i < 0) {
    display::TopWindow e{};
    e.hwnd = w.handle;
    e.pid = int32_t(::getpid());
    // A full table leaves the window out of the instrument's z-order: it
    // still draws, unclipped by the other processes' windows.
    if (!display::AddEntry(h, e)) return;
    i = display::FindEntry(h, w.handle);
  }
  display::TopWindow& e = h.windows[i];
  e.left = w.rect.left;
  e.top = w.rect.top;
  e.right = w.rect.right;
  e.bottom = w.rect.bottom;
  e.visible = (w.style & WS_VISIBLE) ? 1u : 0u;
  display::SetName(e.className, w.cls ? std::u16string_view(w.cls->name) : std::u16string_view());
  display::SetName(e.title, w.text);
}

void WithdrawTopLevelLocked(HWND h) {
  Table t;
  if (t) display::RemoveEntry(t.head(), h);
}

bool RestackTopLevelLocked(HWND h, HWND insertAfter) {
  Table t;
  if (!t) return false;
  display::Head& head = t.head();
  const int32_t before = display::FindEntry(head, h);
  display::Restack(head, h, insertAfter);
  return display::FindEntry(head, h) != before;
}

void SetInstrumentFocusLocked(HWND h) {
  Table t;
  if (t && (h == 0 || display::FindEntry(t.head(), h) >= 0)) t.head().focus = h;
}

bool InstrumentForegroundLocked(HWND* out) {
  Table t;
  if (!t) return false;
  *out = display::Foreground(t.head());
  return true;
}

bool InstrumentWindowAtLocked(POINT p, HWND* out) {
  Table t;
  if (!t) return false;
  *out = display::TopWindowAt(t.head(), p);
  return true;
}

bool ClipByInstrumentLocked(HWND topLevel, std::vector<RECT>& region) {
  Table t;
  if (!t) return false;
  const display::Head& h = t.head();
  const int32_t i = display::FindEntry(h, topLevel);
  if (i < 0) return false;
  for (uint32_t k = uint32_t(i) + 1; k < h.count; ++k) {
    const display::TopWindow& e = h.windows[k];
    if (e.visible) SubtractRect(region, RECT{e.left, e.top, e.right, e.bottom});
  }
  return true;
}

void QueueRemoteRepaintsLocked(RECT displayRect) {
  if (IsRectEmpty(&displayRect)) return;
  Table t;
  if (!t) return;
  const display::Head& h = t.head();
  const int32_t self = int32_t(::getpid());
  for (uint32_t k = 0; k < h.count; ++k) {
    const display::TopWindow& e = h.windows[k];
    const RECT r{e.left, e.top, e.right, e.bottom};
    RECT i;
    if (e.pid != self && e.visible && IntersectRect(&i, &r, &displayRect))
      S().remoteRepaints.emplace_back(e.hwnd, i);
  }
}

void FlushRemoteRepaints() {
  std::vector<std::pair<HWND, RECT>> pending;
  {
    std::lock_guard<std::mutex> lock(S().m);
    pending.swap(S().remoteRepaints);
  }
  for (const auto& [hwnd, rect] : pending) PostRemoteRepaint(hwnd, rect);
}

}  // namespace plat::wm
