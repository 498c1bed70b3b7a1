// Internal state of the window manager: windows, classes, thread queues and
// timers, all guarded by one mutex. Window procedures are always called
// with the mutex released, so they may call back into the window manager.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gui/windows/window.h"
#include "platform/kernel/clock.h"

namespace plat::wm {

struct WindowClass {
  WNDCLASS wc;
  WString name;
};

struct Window {
  HWND handle = 0;
  uint32_t thread = 0;  // owner thread id (GetCurrentThreadId)
  std::shared_ptr<WindowClass> cls;
  WNDPROC proc = nullptr;
  intptr_t userData = 0;
  uint32_t style = 0, exStyle = 0;
  uintptr_t id = 0;
  WString text;
  HWND parent = 0;
  std::vector<HWND> children;  // bottom of the z-order first
  RECT rect;                   // in the parent's client coordinates (display for top level)
  bool invalid = false;
  RECT update;  // client coordinates, valid when invalid
  bool erase = false;
  bool destroying = false;
};

struct Timer {
  HWND hwnd = 0;
  uintptr_t id = 0;
  uint32_t period = 0;
  uint64_t due = 0;
};

struct ThreadQueue {
  uint32_t thread = 0;
  std::deque<MSG> posted;
  bool quit = false;
  int32_t quitCode = 0;
  std::vector<Timer> timers;
  WaitPoint wake{"the window thread's messages"};  // notified under State::m
};

// A message the window manager posts to itself: destroy hwnd on its thread.
constexpr uint32_t kDestroyRequest = 0x0090;

struct State {
  std::mutex m;
  std::unordered_map<HWND, std::unique_ptr<Window>> windows;
  std::vector<HWND> topLevel;  // bottom first
  std::map<uint32_t, std::shared_ptr<ThreadQueue>> queues;
  std::map<WString, std::shared_ptr<WindowClass>> classes;  // key: upper-case name
  uint32_t nextSeq = 1;
  uintptr_t nextThreadTimer = 0x7F00;
  HWND focus = 0;
  uint64_t paintsDelivered = 0;
  // Display rectangles uncovered on windows of other processes, sent once
  // the mutex is released (FlushRemoteRepaints).
  std::vector<std::pair<HWND, RECT>> remoteRepaints;
};

State& S();
// Under S().m:
Window* Find(HWND h);
ThreadQueue& QueueOf(uint32_t thread);  // created on demand
std::vector<HWND>& SiblingsOf(const Window& w);
RECT ScreenRect(const Window& w);  // the window's rectangle in display coordinates
POINT ClientOrigin(const Window& w);
bool VisibleLocked(const Window& w);  // it and all its ancestors have WS_VISIBLE
// The part of the window's client area that shows on the display.
std::vector<RECT> VisibleRegionLocked(const Window& w);
void InvalidateLocked(Window& w, const RECT* clientRect, bool erase);
// Invalidates the window and every visible window inside it under the
// client rectangle, whatever their clipping styles: what an uncovered area
// needs.
void InvalidateTreeLocked(Window& w, const RECT& clientRect);
// Invalidates what lies under a display rectangle: the windows of the given
// sibling list (and all their children), as after hiding or moving a
// window; at the top level also the windows of the other processes.
void InvalidateUnderLocked(HWND parent, RECT displayRect);
void WakeLocked(uint32_t thread);

// The instrument's window table (window_table.cpp): the top-level windows
// of every process drawing on the instrument display, in the instrument's
// z-order, and its foreground window. Each does nothing (or answers "not
// shared") when this process does not draw on the instrument display. Under
// S().m; they take the display's cross-process lock briefly.
void SyncTopLevelLocked(const Window& w);  // adds or updates the entry
void WithdrawTopLevelLocked(HWND h);
// True when the instrument's order changed.
bool RestackTopLevelLocked(HWND h, HWND insertAfter);
void SetInstrumentFocusLocked(HWND h);
// The instrument's foreground window; false when not shared.
bool InstrumentForegroundLocked(HWND* out);
// The topmost top-level window at a display point; false when not shared.
bool InstrumentWindowAtLocked(POINT p, HWND* out);
// Removes from region what the instrument's windows above the top-level
// window hide; false when not shared (the caller clips by its own list).
bool ClipByInstrumentLocked(HWND topLevel, std::vector<RECT>& region);
// Queues repaints for the windows of other processes under displayRect.
void QueueRemoteRepaintsLocked(RECT displayRect);
// Sends the queued repaints (S().m not held).
void FlushRemoteRepaints();
// Removes from region the pieces covered by cut (window_paint.cpp).
void SubtractRect(std::vector<RECT>& region, const RECT& cut);

// Remote posting (remote_post.cpp): the process part of window handles for
// the current device root (starts the local channel on first use).
uint32_t ProcessPart();
bool PostRemote(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam);
// Input (key, click, close) for a top-level window of another process.
bool PostRemoteInput(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam);
// A repaint of the part of hwnd under displayRect, for another process.
bool PostRemoteRepaint(HWND hwnd, RECT displayRect);
// The receiving side of input and repaint records (input.cpp,
// window_paint.cpp), under S().m. Input returns the queue it was posted to
// (at the back), nullptr when no window took it.
ThreadQueue* DeliverInputLocked(HWND topLevel, uint32_t message, WPARAM wParam, LPARAM lParam);
void RepaintUnderLocked(HWND hwnd, RECT displayRect);
constexpr uint32_t kProcessShift = 20;
constexpr uint32_t kSeqMask = (1u << kProcessShift) - 1;

}  // namespace plat::wm
