// XTestDriver (xtest_driver.h).
#include "tests/toolkit/xtest_driver.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "tests/support/x_find_window.h"

// Plays the user at an X server: it finds a window by title and sends pointer, key and close
// events through its own connection. Connect is the only way to get a driver, and the destructor
// closes the connection it opened. Window lookups start at the root window, and each sending
// method ends in Sync, so its requests have reached the server when it returns.
std::unique_ptr<XTestDriver> XTestDriver::Connect(const std::string& display, int timeoutMs) {
  std::unique_ptr<XTestDriver> d(new XTestDriver());
  // Counts only the sleeps, 10 ms each; a timeout of 0 still makes one attempt.
  for (int waited = 0; waited <= timeoutMs && !d->display_; waited += 10) {
    d->display_ = XOpenDisplay(display.c_str());
    if (!d->display_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!d->display_) return nullptr;
  return d;
}

XTestDriver::~XTestDriver() {
  if (display_) XCloseDisplay(static_cast<Display*>(display_));
}

bool XTestDriver::FindWindow(const std::string& title, int* x, int* y, int* width, int* height) {
  Display* d = static_cast<Display*>(display_);
  Window w = ulmix_test::FindXWindowByName(d, DefaultRootWindow(d), title.c_str());
  if (!w) return false;
  XWindowAttributes attr;
  // A window that exists but is not yet viewable counts as not found, so a caller can simply poll.
  if (!XGetWindowAttributes(d, w, &attr) || attr.map_state != IsViewable) return false;
  Window child;
  // The attributes give a position relative to the parent; translating the window's own (0, 0)
  // gives screen coordinates whatever its parent is.
  XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, x, y, &child);
  *width = attr.width;
  *height = attr.height;
  return true;
}

void XTestDriver::MoveTo(int x, int y) {
  // Screen -1 means the one the pointer is on.
  XTestFakeMotionEvent(static_cast<Display*>(display_), -1, x, y, CurrentTime);
  Sync();
}

void XTestDriver::Key(const std::string& name) {
  Display* d = static_cast<Display*>(display_);
  // Only the key itself is pressed, without modifiers, so a name that needs Shift would arrive as
  // the unshifted key.
  const KeyCode code = XKeysymToKeycode(d, XStringToKeysym(name.c_str()));
  XTestFakeKeyEvent(d, code, True, CurrentTime);
  XTestFakeKeyEvent(d, code, False, CurrentTime);
  Sync();
}

void XTestDriver::Click() {
  Display* d = static_cast<Display*>(display_);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  Sync();
}

bool XTestDriver::Close(const std::string& title) {
  Display* d = static_cast<Display*>(display_);
  const Window w = ulmix_test::FindXWindowByName(d, DefaultRootWindow(d), title.c_str());
  if (!w) return false;
  XEvent e;
  std::memset(&e, 0, sizeof e);
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  // With format 32 Xlib takes the data as longs, even where a long has 64 bits.
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  const bool sent = XSendEvent(d, w, False, NoEventMask, &e) != 0;
  Sync();
  return sent;
}

void XTestDriver::Sync() {
  // Waits until the server has processed the requests, not until the receiving program has handled
  // the events; False keeps queued events.
  XSync(static_cast<Display*>(display_), False);
}
