// Keyboard focus and the routing of display-backend input: keys to the focus
// window, clicks to the deepest visible window under the pointer.
#include "platform/gui/keys.h"
#include "platform/gui/wm_internal.h"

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

HWND FocusLocked() {
  if (S().focus && Find(S().focus)) return S().focus;
  for (auto it = S().topLevel.rbegin(); it != S().topLevel.rend(); ++it) {
    Window* w = Find(*it);
    if (w && (w->style & WS_VISIBLE)) return w->handle;
  }
  return 0;
}

}  // namespace
}  // namespace wm

using namespace wm;

HWND SetFocus(HWND hwnd) {
  std::lock_guard<std::mutex> lock(S().m);
  HWND old = FocusLocked();
  if (!hwnd || Find(hwnd)) S().focus = hwnd;
  return old;
}

HWND GetFocus() {
  std::lock_guard<std::mutex> lock(S().m);
  return FocusLocked();
}

HWND WindowFromPoint(POINT displayPoint) {
  std::lock_guard<std::mutex> lock(S().m);
  return Deepest(S().topLevel, displayPoint);
}

bool PostKeyEvent(uint32_t virtualKey, bool down, uint32_t scanCode) {
  const HWND focus = GetFocus();
  if (!focus) return false;
  // The Alt key arrives as a system key, as on the instrument.
  const bool system = virtualKey == VK_MENU;
  const uint32_t message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
  uint32_t l = 1 | ((scanCode & 0xFF) << KF_SCANCODE_SHIFT);
  if (!down) l |= 0xC0000000u;  // previous state down, transition up
  return PostMessage(focus, message, virtualKey, LPARAM(int32_t(l)));
}

bool PostPointerEvent(uint32_t message, POINT displayPoint) {
  HWND target = WindowFromPoint(displayPoint);
  if (!target) return false;
  POINT p = displayPoint;
  ScreenToClient(target, &p);
  return PostMessage(target, message, message == WM_LBUTTONDOWN ? 1 : 0, MAKELPARAM(p.x, p.y));
}

}  // namespace plat
