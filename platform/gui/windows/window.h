// The window manager: window classes, top-level and child windows with
// z-order and sibling clipping, a user-data slot, replaceable window
// procedures, one message queue per window thread (posting from any thread
// and from other processes of the same user), timers, registered window
// messages, invalidation and painting.
//
// Windows belong to the thread that created them; their procedures run only
// there. PostMessage, PostQuitMessage's counterpart for other threads
// (posting WM_QUIT is not allowed: use PostQuitMessage on the thread),
// DestroyWindow and InvalidateRect may be called from any thread:
// DestroyWindow from another thread is carried out on the window's thread
// the next time it fetches a message. SendMessage to a window of another
// thread is not supported (returns 0).
//
// Handles are 32-bit values unique across the processes of one device root
// (the top 12 bits name the process, the rest count its windows), so they
// can be passed on a command line with "%lu". PostMessage to a window of
// another process goes through a local socket in the device root that only
// processes of the same user can reach; messages from outside the process
// are accepted only from WM_USER up (lower messages carry pointers into the
// sender's memory).
//
// Painting: a window's area on the display is its rectangle clipped by its
// ancestors and, with WS_CLIPSIBLINGS, by the visible siblings above it.
// Invalidating a window invalidates the covered parts of its children too
// (they are drawn after it). WM_PAINT is generated when a thread's queue has
// no posted message; UpdateWindow paints at once (erase first when asked).
#pragma once

#include <cstdint>

#include "platform/gui/drawing/gdi.h"
#include "platform/gui/windows/messages.h"
#include "platform/text/text.h"

namespace plat {

using HWND = uint32_t;  // 0 = none
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using HINSTANCE = void*;
using HCURSOR = void*;
using HICON = void*;

using WNDPROC = LRESULT (*)(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam);

constexpr uint32_t LOWORD(uintptr_t v) {
  return uint32_t(v) & 0xFFFF;
}
constexpr uint32_t HIWORD(uintptr_t v) {
  return (uint32_t(v) >> 16) & 0xFFFF;
}
constexpr uintptr_t MAKEWPARAM(uint32_t lo, uint32_t hi) {
  return (lo & 0xFFFF) | ((hi & 0xFFFF) << 16);
}
constexpr intptr_t MAKELPARAM(int32_t lo, int32_t hi) {
  return intptr_t(int32_t((uint32_t(lo) & 0xFFFF) | ((uint32_t(hi) & 0xFFFF) << 16)));
}
// Signed client coordinates of mouse messages.
constexpr int32_t GET_X_LPARAM(intptr_t l) {
  return int16_t(uint32_t(l) & 0xFFFF);
}
constexpr int32_t GET_Y_LPARAM(intptr_t l) {
  return int16_t((uint32_t(l) >> 16) & 0xFFFF);
}

struct WNDCLASS {
  uint32_t style = 0;
  WNDPROC lpfnWndProc = nullptr;
  int32_t cbClsExtra = 0;
  int32_t cbWndExtra = 0;
  HINSTANCE hInstance = nullptr;
  HICON hIcon = nullptr;
  HCURSOR hCursor = nullptr;
  HBRUSH hbrBackground = nullptr;  // DefWindowProc erases with it when set
  const WChar* lpszMenuName = nullptr;
  const WChar* lpszClassName = nullptr;
};
// Returns a non-zero class atom; 0 when the name is taken in this process.
uint16_t RegisterClass(const WNDCLASS* wc);
bool UnregisterClass(const WChar* className, HINSTANCE instance);

// The standard arrow cursor (there is no pointer shape on this platform).
HCURSOR LoadArrowCursor();

struct CREATESTRUCT {
  void* lpCreateParams;
  HINSTANCE hInstance;
  uintptr_t hMenu;  // child identifier
  HWND hwndParent;
  int32_t cy, cx, y, x;
  uint32_t style;
  const WChar* lpszName;
  const WChar* lpszClass;
  uint32_t dwExStyle;
};

// Creates a window; WM_CREATE is sent before it returns (a result of -1
// destroys the window and gives 0). Children need WS_CHILD and a parent;
// childId is the child identifier reported in WM_COMMAND. A top-level
// window's coordinates are display coordinates.
HWND CreateWindowEx(uint32_t exStyle, const WChar* className, const WChar* windowName, uint32_t style,
                    int32_t x, int32_t y, int32_t width, int32_t height, HWND parent, uintptr_t childId,
                    HINSTANCE instance, void* param);
// Destroys the window and its children: WM_DESTROY parent first, then
// WM_NCDESTROY children first. From another thread: posted to the window's
// thread (returns true when the window exists).
bool DestroyWindow(HWND hwnd);
bool IsWindow(HWND hwnd);
HWND GetParent(HWND hwnd);

LRESULT DefWindowProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam);

intptr_t GetWindowLongPtr(HWND hwnd, int32_t index);
// Returns the previous value (0 on failure, with last error set).
intptr_t SetWindowLongPtr(HWND hwnd, int32_t index, intptr_t value);
// Convenience for the procedure slot.
WNDPROC GetWindowProc(HWND hwnd);
WNDPROC SetWindowProc(HWND hwnd, WNDPROC proc);

bool SetWindowText(HWND hwnd, const WChar* text);
WString GetWindowText(HWND hwnd);

// Returns whether the window was visible before.
bool ShowWindow(HWND hwnd, int32_t command);
bool IsWindowVisible(HWND hwnd);  // this window and all its ancestors
constexpr HWND HWND_TOP = 0;
constexpr HWND HWND_BOTTOM = 1;  // the insertAfter argument values
bool SetWindowPos(HWND hwnd, HWND insertAfter, int32_t x, int32_t y, int32_t width, int32_t height,
                  uint32_t flags);
bool MoveWindow(HWND hwnd, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint);
bool GetClientRect(HWND hwnd, RECT* out);  // (0, 0, width, height)
bool GetWindowRect(HWND hwnd, RECT* out);  // in display coordinates
// Converts client coordinates of hwnd into display coordinates and back.
bool ClientToScreen(HWND hwnd, POINT* p);
bool ScreenToClient(HWND hwnd, POINT* p);
// The deepest visible window under a display point (0 when none).
HWND WindowFromPoint(POINT displayPoint);
// Child windows of parent (0: the top-level windows), bottom of the
// z-order first.
uint32_t GetChildWindows(HWND parent, HWND* out, uint32_t capacity);

// --------------------------------------------------------------- painting
bool InvalidateRect(HWND hwnd, const RECT* rect, bool erase);  // rect null: all
bool ValidateRect(HWND hwnd, const RECT* rect);
bool GetUpdateRect(HWND hwnd, RECT* out, bool erase);  // false when nothing is invalid
// Paints the window and its children now, if anything is invalid.
bool UpdateWindow(HWND hwnd);

struct PAINTSTRUCT {
  HDC hdc = nullptr;
  bool fErase = false;
  RECT rcPaint;
};
// The DC clips to the invalid area, which becomes valid. Sends
// WM_ERASEBKGND first when the invalidation asked for erasing.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
bool EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
// A DC on the whole client area of the window (clipped to its visible
// part on the display). Release it with ReleaseDC.
HDC GetDC(HWND hwnd);
int32_t ReleaseDC(HWND hwnd, HDC hdc);

// ---------------------------------------------------------------- messages
struct MSG {
  HWND hwnd = 0;
  uint32_t message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  uint32_t time = 0;
  POINT pt;
};

// Posts to the window's thread queue (from any thread or process).
bool PostMessage(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam);
// Posts to a thread's queue by thread id (GetCurrentThreadId).
bool PostThreadMessage(uint32_t threadId, uint32_t message, WPARAM wParam, LPARAM lParam);
uint32_t GetCurrentThreadId();
// Calls the window procedure directly (same thread only).
LRESULT SendMessage(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam);
// The calling thread's next GetMessage returns WM_QUIT once its queue of
// posted messages is empty.
void PostQuitMessage(int32_t exitCode);

// Waits for the next message of the calling thread: posted messages first,
// then WM_PAINT for an invalid window, then due WM_TIMER. Returns false for
// WM_QUIT (msg->wParam is the exit code). Filters: hwnd 0 and range 0, 0
// accept everything.
bool GetMessage(MSG* msg, HWND hwnd, uint32_t filterMin, uint32_t filterMax);
bool PeekMessage(MSG* msg, HWND hwnd, uint32_t filterMin, uint32_t filterMax, uint32_t remove);
LRESULT DispatchMessage(const MSG* msg);
// Like GetMessage with a time-out: false when nothing came within timeoutMs
// (msg->message is then WM_NULL) or WM_QUIT came.
bool WaitMessageFor(MSG* msg, uint32_t timeoutMs);

// Timers: WM_TIMER with wParam = id every elapseMs (first after elapseMs),
// on the window's thread. Setting an existing id restarts it. Due times
// follow the platform clock (a virtual clock makes them run at once).
uintptr_t SetTimer(HWND hwnd, uintptr_t id, uint32_t elapseMs, void* unused);
bool KillTimer(HWND hwnd, uintptr_t id);

// A message number in WM_REGISTERED_FIRST..LAST, equal in every process of
// the device root for the same name (compared without case). 0 on failure.
uint32_t RegisterWindowMessage(const WChar* name);

// Keyboard and pointer input from a display backend: keys go to the focus
// window (the topmost visible top-level window, or one set with SetFocus),
// clicks to the window under the display point, with client coordinates.
HWND SetFocus(HWND hwnd);
HWND GetFocus();
bool PostKeyEvent(uint32_t virtualKey, bool down, uint32_t scanCode);
bool PostPointerEvent(uint32_t message, POINT displayPoint);

// WM_PAINT messages delivered so far in this process (by DispatchMessage and
// UpdateWindow): lets tests and benchmarks see whether anything repainted.
uint64_t GetPaintMessageCount();

}  // namespace plat
