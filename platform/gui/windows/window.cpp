// Window classes, creation and destruction, properties, geometry and
// z-order of the window manager (window.h).
#include <algorithm>

#include "platform/gui/windows/top_level_display.h"
#include "platform/gui/windows/wm_internal.h"
#include "platform/kernel/error.h"

namespace plat {
namespace wm {

// Keeps the window tree in one locked State: a map from handle to Window, with z-order lists held
// by each parent or, for top-level windows, by the state. Public calls look a handle up under
// S().m, change the window and mark what must repaint. They release the mutex before sending
// messages, because Call takes it again and procedures call back in. After a message the window
// must be looked up again, since its procedure may have destroyed it.
State& S() {
  static State* s = new State();  // outlives the static destructors of its users
  return *s;
}

// Needs the lock held. The map owns the Window, so the pointer must not be used once the lock is
// released.
Window* Find(HWND h) {
  auto it = S().windows.find(h);
  return it == S().windows.end() ? nullptr : it->second.get();
}

// The list runs from bottom to top, so its last entry is the topmost window.
std::vector<HWND>& SiblingsOf(const Window& w) {
  if (w.parent) {
    if (Window* p = Find(w.parent)) return p->children;
  }
  return S().topLevel;
}

// Adds up parent-relative corners: a child at (20, 30) in a top-level window at (100, 50) gives
// (120, 80).
POINT ClientOrigin(const Window& w) {
  POINT o{w.rect.left, w.rect.top};
  for (Window* p = w.parent ? Find(w.parent) : nullptr; p; p = p->parent ? Find(p->parent) : nullptr) {
    o.x += p->rect.left;
    o.y += p->rect.top;
  }
  return o;
}

RECT ScreenRect(const Window& w) {
  POINT o = ClientOrigin(w);
  return RECT{o.x, o.y, o.x + (w.rect.right - w.rect.left), o.y + (w.rect.bottom - w.rect.top)};
}

// A window's own WS_VISIBLE bit is not enough: one hidden ancestor hides everything below it.
bool VisibleLocked(const Window& w) {
  for (const Window* p = &w; p; p = p->parent ? Find(p->parent) : nullptr) {
    if (!(p->style & WS_VISIBLE)) return false;
  }
  return true;
}

namespace {

// Makes the class map ignore ASCII case. Null becomes the empty name, which RegisterClass refuses,
// so looking it up finds nothing.
WString UpperName(const WChar* name) {
  WString s(name ? name : u"");
  for (WChar& c : s) c = ToUpperAscii(c);
  return s;
}

uint32_t CurrentThread() {
  return GetCurrentThreadId();
}

// Sends a message to a window's procedure (the lock must not be held).
LRESULT Call(HWND h, uint32_t msg, WPARAM wp, LPARAM lp) {
  // Only the procedure pointer leaves the locked block, so the procedure may destroy its own
  // window. An unknown handle gives 0.
  WNDPROC proc = nullptr;
  {
    std::lock_guard<std::mutex> lock(S().m);
    if (Window* w = Find(h)) proc = w->proc;
  }
  return proc ? proc(h, msg, wp, lp) : 0;
}

void Unlink(Window& w) {
  auto& sib = SiblingsOf(w);
  sib.erase(std::remove(sib.begin(), sib.end(), w.handle), sib.end());
}

void DestroyTreeNow(HWND h);

// The recursion sits in DestroyTreeNow, so remote repaints gathered for the whole tree are flushed
// once, at the end.
void DestroyTree(HWND h) {
  DestroyTreeNow(h);
  FlushRemoteRepaints();
}

void DestroyTreeNow(HWND h) {
  std::vector<HWND> children;
  {
    std::lock_guard<std::mutex> lock(S().m);
    Window* w = Find(h);
    // The flag stops a second pass, for example when a WM_DESTROY handler calls DestroyWindow on
    // the same window.
    if (!w || w->destroying) return;
    w->destroying = true;
    if (VisibleLocked(*w)) {
      RECT r = ScreenRect(*w);
      // Cleared before invalidating, so the dying window is not itself marked for painting. Its
      // children now count as hidden too, so they skip this block.
      w->style &= ~WS_VISIBLE;
      InvalidateUnderLocked(w->parent, r);
    }
  }
  Call(h, WM_DESTROY, 0, 0);
  {
    std::lock_guard<std::mutex> lock(S().m);
    // A copy is needed because each child removes itself from this list while the loop runs.
    // Reading it after WM_DESTROY takes in changes the handler made.
    if (Window* w = Find(h)) children = w->children;
  }
  // Children go before the parent leaves the map, so Unlink can still find their parent's list.
  for (HWND c : children) DestroyTreeNow(c);
  Call(h, WM_NCDESTROY, 0, 0);
  std::lock_guard<std::mutex> lock(S().m);
  Window* w = Find(h);
  if (!w) return;
  ThreadQueue& q = QueueOf(w->thread);
  // Timers and posted messages must not come due for a dead handle; a queued kDestroyRequest is
  // left in place.
  std::erase_if(q.timers, [h](const Timer& t) { return t.hwnd == h; });
  std::erase_if(q.posted, [h](const MSG& m) { return m.hwnd == h && m.message != kDestroyRequest; });
  Unlink(*w);
  if (!w->parent) WithdrawTopLevelLocked(h);
  if (S().focus == h) S().focus = 0;
  // This frees the Window, so it comes last; w is dangling afterwards.
  S().windows.erase(h);
}

}  // namespace
}  // namespace wm

using namespace wm;

uint16_t RegisterClass(const WNDCLASS* wc) {
  if (!wc || !wc->lpszClassName || !*wc->lpszClassName) {
    SetLastError(err::kInvalidParameter);
    return 0;
  }
  std::lock_guard<std::mutex> lock(S().m);
  WString key = UpperName(wc->lpszClassName);
  if (S().classes.count(key)) {
    SetLastError(err::kAlreadyExists);
    return 0;
  }
  // Shared ownership lets existing windows keep their class after UnregisterClass drops it from
  // the map.
  auto c = std::make_shared<WindowClass>();
  c->wc = *wc;
  c->name = wc->lpszClassName;
  // The copied structure still points at the caller's string, so it is redirected to the name
  // stored beside it.
  c->wc.lpszClassName = c->name.c_str();
  c->wc.lpszMenuName = nullptr;
  S().classes[key] = c;
  // The count already includes the new class: the first one registered gives 0xC001.
  return uint16_t(0xC000 + S().classes.size());
}

bool UnregisterClass(const WChar* className, HINSTANCE) {
  std::lock_guard<std::mutex> lock(S().m);
  return S().classes.erase(UpperName(className)) > 0;
}

HCURSOR LoadArrowCursor() {
  static int arrow;
  // The address serves as a non-null token that is the same on each call.
  return &arrow;
}

HWND CreateWindowEx(uint32_t exStyle, const WChar* className, const WChar* windowName, uint32_t style,
                    int32_t x, int32_t y, int32_t width, int32_t height, HWND parent, uintptr_t childId,
                    HINSTANCE instance, void* param) {
  const uint32_t processPart = ProcessPart();
  // An instrument process draws on the instrument's display from its first
  // window on, unless it opened a display of its own.
  if (!(style & WS_CHILD)) EnsureTopLevelDisplay();
  HWND h = 0;
  {
    std::lock_guard<std::mutex> lock(S().m);
    auto cls = S().classes.find(UpperName(className));
    if (cls == S().classes.end()) {
      SetLastError(err::kInvalidParameter);
      return 0;
    }
    Window* p = parent ? Find(parent) : nullptr;
    if ((style & WS_CHILD) && !p) {
      SetLastError(err::kInvalidHandle);
      return 0;
    }
    if (!(style & WS_CHILD)) p = nullptr;  // an owner is not a parent here
    auto w = std::make_unique<Window>();
    // With the 12-bit process part described in window.h, process part 5 and count 7 give
    // 0x00500007.
    h = (processPart << kProcessShift) | (S().nextSeq++ & kSeqMask);
    // When the count wraps it restarts at 1, skipping 0.
    if ((S().nextSeq & kSeqMask) == 0) S().nextSeq = 1;
    w->handle = h;
    w->thread = CurrentThread();
    w->cls = cls->second;
    // Copied per window, so SetWindowProc on one window leaves others of its class alone.
    w->proc = cls->second->wc.lpfnWndProc;
    w->style = style;
    w->exStyle = exStyle;
    w->id = childId;
    w->text = windowName ? windowName : u"";
    // A top-level window stores 0 here, though CREATESTRUCT still reports the parent argument as
    // passed.
    w->parent = p ? parent : 0;
    // Negative sizes become 0, so the rectangle cannot be inverted: x 10 and width -5 give right
    // 10.
    w->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
    QueueOf(w->thread);
    Window* raw = w.get();
    S().windows[h] = std::move(w);
    // The end of the list is the top of the z-order, so a new window starts above its siblings.
    SiblingsOf(*raw).push_back(h);
    SyncTopLevelLocked(*raw);
  }
  CREATESTRUCT cs{param, instance, childId, parent,     height,    width,
                  y,     x,        style,   windowName, className, exStyle};
  // The window is already in the map, so the handler can use its handle, for instance to create
  // children.
  if (Call(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyTree(h);
    return 0;
  }
  std::lock_guard<std::mutex> lock(S().m);
  Window* w = Find(h);
  if (!w) return 0;  // destroyed from inside WM_CREATE
  // Synced again because the WM_CREATE handler may have changed the style through
  // SetWindowLongPtr, which does not sync.
  SyncTopLevelLocked(*w);
  if (!w->parent && (w->style & WS_VISIBLE)) {
    S().focus = h;
    SetInstrumentFocusLocked(h);
  }
  InvalidateLocked(*w, nullptr, true);
  return h;
}

bool DestroyWindow(HWND hwnd) {
  uint32_t owner = 0;
  {
    std::lock_guard<std::mutex> lock(S().m);
    Window* w = Find(hwnd);
    if (!w) {
      SetLastError(err::kInvalidHandle);
      return false;
    }
    owner = w->thread;
    if (owner != CurrentThread()) {
      // Carried out on the window's own thread, where its procedure runs.
      ThreadQueue& q = QueueOf(owner);
      // Returning true here means queued, not done: IsWindow still accepts the handle until the
      // owning thread acts on it.
      q.posted.push_back(MSG{hwnd, kDestroyRequest, 0, 0, 0, {}});
      q.wake.notify_all();
      return true;
    }
  }
  DestroyTree(hwnd);
  return true;
}

bool IsWindow(HWND hwnd) {
  std::lock_guard<std::mutex> lock(S().m);
  Window* w = Find(hwnd);
  // A window being destroyed no longer counts, although other calls can still find it while its
  // handlers run.
  return w && !w->destroying;
}

HWND GetParent(HWND hwnd) {
  std::lock_guard<std::mutex> lock(S().m);
  Window* w = Find(hwnd);
  return w ? w->parent : 0;
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
  // Takes the procedure from the caller, not from the window, so a replacement can pass messages
  // on to the one it replaced.
  return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

intptr_t GetWindowLongPtr(HWND hwnd, int32_t index) {
  std::lock_guard<std::mutex> lock(S().m);
  Window* w = Find(hwnd);
  if (!w) {
    SetLastError(err::kInvalidHandle);
    return 0;
  }
  switch (index) {
    case GWLP_USERDATA:
      return w->userData;
    case GWLP_WNDPROC:
      return reinterpret_cast<intptr_t>(w->proc);
    case GWLP_ID:
      return intptr_t(w->id);
    case GWL_STYLE:
      return intptr_t(w->style);
    case GWL_EXSTYLE:
      return intptr_t(w->exStyle);
    default:
      SetLastError(err::kInvalidParameter);
      return 0;
  }
}

intptr_t SetWindowLongPtr(HWND hwnd, int32_t index, intptr_t value) {
  std::lock_guard<std::mutex> lock(S().m);
  Window* w = Find(hwnd);
  if (!w) {
    SetLastError(err::kInvalidHandle);
    return 0;
  }
  intptr_t old = 0;
  switch (index) {
    case GWLP_USERDATA:
      old = w->userData;
      w->userData = value;
      break;
    case GWLP_WNDPROC:
      old = reinterpret_cast<intptr_t>(w->proc);
      w->proc = reinterpret_cast<WNDPROC>(value);
      break;
    case GWLP_ID:
      old = intptr_t(w->id);
      w->id = uintptr_t(value);
      break;
    case GWL_STYLE:
      old = intptr_t(w->style);
      // Stores the bits only, without syncing or repainting; ShowWindow and SetWindowPos do that
      // for visibility.
      w->style = uint32_t(value);
      break;
    case GWL_EXSTYLE:
      old = intptr_t(w->exStyle);
      w->exStyle = uint32_t(value);
      break;
    default:
      SetLastError(err::kInvalidParameter);
      return 0;
  }
  // Clearing the error lets a caller tell a previous value of 0 from a failure.
  SetLastError(err::kSuccess);
  return old;
}

WNDPROC GetWindowProc(HWND hwnd) {
  return reinterpret_cast<WNDPROC>(GetWindowLongPtr(hwnd, GWLP_WNDPROC));
}
WNDPROC SetWindowProc(HWND hwnd, WNDPROC proc) {
  return reinterpret_cast<WNDPROC>(SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<intptr_t>(proc)));
}

bool SetWindowText(HWND hwnd, const WChar* text) {
  std::lock_guard<std::mutex> lock(S().m);
  Window* w = Find(hwnd);
  if (!w) return false;
  // Null clears the text. Nothing is invalidated, so a window that draws its text needs a separate
  // InvalidateRect.
  w->text = text ? text : u"";
  SyncTopLevelLocked(*w);
  return true;
}

WString GetWindowText(HWND hwnd) {
  std::lock_guard<std::mutex> lock(S().m);
  Window* w = Find(hwnd);
  return w ? w->text : WString();
}

bool ShowWindow(HWND hwnd, int32_t command) {
  bool before = false, now = false;
  {
    std::lock_guard<std::mutex> lock(S().m);
    Window* w = Find(hwnd);
    if (!w) return false;
    // Reads the window's own bit, so a shown child of a hidden parent gives true here but false
    // from IsWindowVisible.
    before = (w->style & WS_VISIBLE) != 0;
    now = command != SW_HIDE;
    // No change means no message, no repaint and no focus move, even for a command that would
    // activate.
    if (before == now) return before;
    if (now) {
      // Must precede InvalidateLocked, which ignores hidden windows.
      w->style |= WS_VISIBLE;
      SyncTopLevelLocked(*w);
      InvalidateLocked(*w, nullptr, true);
      if (!w->parent && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE) {
        S().focus = hwnd;
        SetInstrumentFocusLocked(hwnd);
      }
    } else {
      // Taken before the bit is cleared; under a hidden ancestor there is nothing on the display
      // to uncover.
      const bool wasShown = VisibleLocked(*w);
      w->style &= ~WS_VISIBLE;
      SyncTopLevelLocked(*w);
      if (wasShown) InvalidateUnderLocked(w->parent, ScreenRect(*w));
    }
  }
  FlushRemoteRepaints();
  Call(hwnd, WM_SHOWWINDOW, now ? 1 : 0, 0);
  return before;
}

bool IsWindowVisible(HWND hwnd) {
  std::lock_guard<std::mutex> lock(S().m);
  Window* w = Find(hwnd);
  return w && VisibleLocked(*w);
}

bool SetWindowPos(HWND hwnd, HWND insertAfter, int32_t x, int32_t y, int32_t width, int32_t height,
                  uint32_t flags) {
  bool moved = false, sized = false;
  RECT newRect;
  {
    std::lock_guard<std::mutex> lock(S().m);
    Window* w = Find(hwnd);
    if (!w) return false;
    // The old visibility and area are saved before any change, as they decide what gets uncovered.
    const bool shownBefore = VisibleLocked(*w);
    const RECT oldScreen = ScreenRect(*w);
    RECT r = w->rect;
    if (!(flags & SWP_NOMOVE)) {
      moved = x != r.left || y != r.top;
      r = RECT{x, y, x + (r.right - r.left), y + (r.bottom - r.top)};
    }
    if (!(flags & SWP_NOSIZE)) {
      sized = std::max(width, 0) != r.right - r.left || std::max(height, 0) != r.bottom - r.top;
      // Builds on the moved corner: (10, 10, 110, 60) moved to (30, 20) and sized 50 by 40 becomes
      // (30, 20, 80, 60).
      r.right = r.left + std::max(width, 0);
      r.bottom = r.top + std::max(height, 0);
    }
    w->rect = r;
    newRect = r;
    bool restack = false;
    if (!(flags & SWP_NOZORDER)) {
      auto& sib = SiblingsOf(*w);
      auto it = std::find(sib.begin(), sib.end(), hwnd);
      if (it != sib.end()) {
        if (insertAfter == HWND_BOTTOM) {
          // Compared before the erase, which invalidates the iterator; a window already at the
          // bottom needs no repaint.
          restack = it != sib.begin();
          sib.erase(it);
          sib.insert(sib.begin(), hwnd);
        } else if (insertAfter == HWND_TOP) {
          restack = it + 1 != sib.end();
          sib.erase(it);
          sib.push_back(hwnd);
        } else {
          auto after = std::find(sib.begin(), sib.end(), insertAfter);
          // An insertAfter that is not a sibling leaves the order as it was.
          if (after != sib.end()) {
            restack = true;
            sib.erase(it);
            // Searched again because the erase shifted the list. Placing 5 below 7 in {5, 6, 7}
            // leaves {6, 7}, then gives {6, 5, 7}.
            after = std::find(sib.begin(), sib.end(), insertAfter);
            // insertAfter is the window just above this one's new place.
            sib.insert(after, hwnd);
          }
        }
      }
    }
    if (flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
    // Applied second, so hiding wins when both flags are given.
    if (flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
    if (!w->parent) {
      SyncTopLevelLocked(*w);
      // The instrument's z-order holds the other processes' windows too.
      if (!(flags & SWP_NOZORDER) && RestackTopLevelLocked(hwnd, insertAfter)) restack = true;
    }
    const bool shownNow = VisibleLocked(*w);
    // SWP_NOREDRAW is overridden when visibility changes.
    if (!(flags & SWP_NOREDRAW) || shownBefore != shownNow) {
      if (shownBefore && (moved || sized || !shownNow)) InvalidateUnderLocked(w->parent, oldScreen);
      // A window raised shows parts it did not show; one lowered uncovers
      // the windows now above it, whichever process owns them.
      if (shownNow && restack) InvalidateUnderLocked(w->parent, ScreenRect(*w));
      if (shownNow && (moved || sized || restack || !shownBefore)) InvalidateLocked(*w, nullptr, true);
    }
  }
  FlushRemoteRepaints();
  // Uses the copied rectangle, since the Window may be gone once the lock is released. The
  // position sent is relative to the parent.
  if (moved) Call(hwnd, WM_MOVE, 0, MAKELPARAM(newRect.left, newRect.top));
  if (sized) {
    Call(hwnd, WM_SIZE, 0, MAKELPARAM(newRect.right - newRect.left, newRect.bottom - newRect.top));
  }
  return true;
}

bool MoveWindow(HWND hwnd, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint) {
  // HWND_TOP is only a filler here, as SWP_NOZORDER keeps the order unchanged.
  return SetWindowPos(hwnd, HWND_TOP, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : uint32_t(SWP_NOREDRAW)));
}

bool GetClientRect(HWND hwnd, RECT* out) {
  std::lock_guard<std::mutex> lock(S().m);
  Window* w = Find(hwnd);
  if (!w || !out) return false;
  *out = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  return true;
}

bool GetWindowRect(HWND hwnd, RECT* out) {
  std::lock_guard<std::mutex> lock(S().m);
  Window* w = Find(hwnd);
  if (!w || !out) return false;
  *out = ScreenRect(*w);
  return true;
}

bool ClientToScreen(HWND hwnd, POINT* p) {
  std::lock_guard<std::mutex> lock(S().m);
  Window* w = Find(hwnd);
  if (!w || !p) return false;
  // With the client origin at (100, 50), client point (5, 5) becomes (105, 55); ScreenToClient
  // subtracts the same origin.
  POINT o = ClientOrigin(*w);
  p->x += o.x;
  p->y += o.y;
  return true;
}

bool ScreenToClient(HWND hwnd, POINT* p) {
  std::lock_guard<std::mutex> lock(S().m);
  Window* w = Find(hwnd);
  if (!w || !p) return false;
  POINT o = ClientOrigin(*w);
  p->x -= o.x;
  p->y -= o.y;
  return true;
}

uint32_t GetChildWindows(HWND parent, HWND* out, uint32_t capacity) {
  std::lock_guard<std::mutex> lock(S().m);
  const std::vector<HWND>* list = &S().topLevel;
  if (parent) {
    Window* p = Find(parent);
    if (!p) return 0;
    list = &p->children;
  }
  uint32_t n = 0;
  for (HWND h : *list) {
    // Counting goes on past the capacity, so a caller can size its buffer: five children with
    // capacity 3 write three handles and return 5.
    if (n < capacity && out) out[n] = h;
    ++n;
  }
  return n;
}

}  // namespace plat
