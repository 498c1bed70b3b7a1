// A user at an X server, for the desktop-window test: XTest key presses and
// clicks, and finding the SDL window. Kept apart because Xlib's macros
// clash with the platform's names.
#pragma once

#include <memory>
#include <string>

class XTestDriver {
 public:
  // Connects to the display (retrying while the server starts); null when
  // it cannot be reached.
  static std::unique_ptr<XTestDriver> Connect(const std::string& display, int timeoutMs);
  ~XTestDriver();
  // Finds a top-level window by title; its origin and size on the screen.
  bool FindWindow(const std::string& title, int* x, int* y, int* width, int* height);
  void MoveTo(int x, int y);
  // keysym names as Xlib knows them: "F3", "9", "Escape", "End", "Up".
  void Key(const std::string& keysymName);
  void Click();
  // What a window manager sends when the user closes a window: the
  // WM_DELETE_WINDOW protocol message. False when there is no such window.
  bool Close(const std::string& title);
  void Sync();

 private:
  XTestDriver() = default;
  void* display_ = nullptr;
};
