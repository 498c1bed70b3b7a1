// Keyboard focus and the routing of display-backend input: keys to the focus
// window, clicks to the deepest visible window under the pointer. On the
// instrument display the focus is the instrument's: the foreground window
// may belong to another process, which then gets the input as an input
// record (remote_record.h) and routes it within its own windows.
#include "platform/gui/windows/keys.h"
#include "platform/gui/windows/wm_internal.h"
#include "platform/kernel/clock.h"

namespace plat {
namespace wm {
namespace {

HWND Deepest(const std::vector<HWND>& list, POINT p) {
  // Topmost first: the end of the list is the top of the z-order.
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    Window* w = Find(*it);
    if (!w || !(w->style & WS_VISIBLE)) continue;
    RECT r = ScreenRect(*w);
    if (!PtInRect(&r, p)) continue;
    HWND inner = Deepest(w->children, p);
    return inner ? inner : w->handle;
  }
  return 0;
}

HWND TopLevelOf(HWND h) {
  Window* w = Find(h);
  while (w && w->parent) w = Find(w->parent);
  return w ? w->handle : 0;
}

HWND LocalFocusLocked() {
  if (S().focus && Find(S().focus)) return S().focus;
  for (auto it = S().topLevel.rbegin(); it != S().topLevel.rend(); ++it) {
    Window* w = Find(*it);
    if (w && (w->style & WS_VISIBLE)) return w->handle;
  }
  return 0;
}

HWND FocusLocked() {
  HWND foreground = 0;
  if (!InstrumentForegroundLocked(&foreground)) return LocalFocusLocked();
  // A child of the foreground window that has the focus keeps it.
  if (S().focus && Find(S().focus) && TopLevelOf(S().focus) == foreground) return S().focus;
  return foreground;
}

HWND WindowFromPointLocked(POINT p) {
  HWND top = 0;
  if (!InstrumentWindowAtLocked(p, &top)) return Deepest(S().topLevel, p);
  Window* w = Find(top);
  if (!w) return top;  // another process's window
  HWND inner = Deepest(w->children, p);
  return inner ? inner : top;
}

uint32_t KeyData(bool down, uint32_t scanCode) {
  uint32_t l = 1 | ((scanCode & 0xFF) << KF_SCANCODE_SHIFT);
  if (!down) l |= 0xC0000000u;  // previous state down, transition up
  return l;
}

ThreadQueue* PostLocal(HWND target, uint32_t message, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(target);
  if (!w || w->destroying) return nullptr;
  ThreadQueue& q = QueueOf(w->thread);
  q.posted.push_back(MSG{target, message, wParam, lParam, GetTickCount(), {}});
  q.wake.notify_all();
  return &q;
}

}  // namespace

ThreadQueue* DeliverInputLocked(HWND topLevel, uint32_t message, WPARAM wParam, LPARAM lParam) {
  Window* top = Find(topLevel);
  if (!top || top->parent) return nullptr;
  if (message == WM_LBUTTONDOWN || message == WM_LBUTTONUP) {
    const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    RECT r = ScreenRect(*top);
    if (!PtInRect(&r, p)) return nullptr;
    HWND target = Deepest(top->children, p);
    if (!target) target = topLevel;
    const POINT o = ClientOrigin(*Find(target));
    return PostLocal(target, message, message == WM_LBUTTONDOWN ? 1 : 0, MAKELPARAM(p.x - o.x, p.y - o.y));
  }
  HWND target = topLevel;
  if (message != WM_CLOSE && S().focus && Find(S().focus) && TopLevelOf(S().focus) == topLevel)
    target = S().focus;
  return PostLocal(target, message, wParam, lParam);
}

}  // namespace wm

using namespace wm;

HWND SetFocus(HWND hwnd) {
  std::lock_guard<std::mutex> lock(S().m);
  HWND old = FocusLocked();
  if (!hwnd || Find(hwnd)) {
    S().focus = hwnd;
    if (hwnd) SetInstrumentFocusLocked(TopLevelOf(hwnd));
  }
  return old;
}

HWND GetFocus() {
  std::lock_guard<std::mutex> lock(S().m);
  return FocusLocked();
}

HWND WindowFromPoint(POINT displayPoint) {
  std::lock_guard<std::mutex> lock(S().m);
  return WindowFromPointLocked(displayPoint);
}

bool PostKeyEvent(uint32_t virtualKey, bool down, uint32_t scanCode) {
  // The Alt key arrives as a system key, as on the instrument.
  const bool system = virtualKey == VK_MENU;
  const uint32_t message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
  const LPARAM data = LPARAM(int32_t(KeyData(down, scanCode)));
  HWND focus = 0;
  {
    std::lock_guard<std::mutex> lock(S().m);
    focus = FocusLocked();
    if (!focus) return false;
    if (Find(focus)) return PostLocal(focus, message, virtualKey, data) != nullptr;
  }
  return PostRemoteInput(focus, message, virtualKey, data);
}

bool PostPointerEvent(uint32_t message, POINT displayPoint) {
  HWND target = 0;
  {
    std::lock_guard<std::mutex> lock(S().m);
    target = WindowFromPointLocked(displayPoint);
    if (!target) return false;
    if (Window* w = Find(target)) {
      const POINT o = ClientOrigin(*w);
      return PostLocal(target, message, message == WM_LBUTTONDOWN ? 1 : 0,
                       MAKELPARAM(displayPoint.x - o.x, displayPoint.y - o.y)) != nullptr;
    }
  }
  return PostRemoteInput(target, message, 0, MAKELPARAM(displayPoint.x, displayPoint.y));
}

}  // namespace plat
