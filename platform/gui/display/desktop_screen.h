// A desktop window (SDL2) showing a display frame: scaled to fit the desktop
// (with a smooth filter when it has to shrink, so that 1-pixel lines do not
// vanish), the PC keyboard mapped to the instrument's keys
// (docs/keyboard.md) and left clicks reported in display coordinates. SDL
// runs on a thread of its own, which owns the window; it sleeps in SDL's
// event wait until an event or FrameChanged arrives (no polling).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/drawing/gdi.h"

namespace plat {

class DesktopScreen {
 public:
  class Input {
   public:
    virtual ~Input() = default;
    virtual void Key(uint32_t virtualKey, bool down, uint32_t scanCode) = 0;
    virtual void Click(uint32_t message, POINT displayPoint) = 0;  // WM_LBUTTONDOWN / WM_LBUTTONUP
    virtual void CloseRequested() = 0;                             // the desktop window was closed
  };
  // Copies the frame (top-down 24-bit BGR rows of stride bytes) into bits;
  // false when there is none to show. Called on the window's thread.
  using FrameSource = std::function<bool(std::vector<uint8_t>& bits, int32_t& stride)>;

  // Null (and *error) when SDL cannot open a window.
  static std::unique_ptr<DesktopScreen> Open(int32_t width, int32_t height, const std::string& title,
                                             FrameSource source, Input* input, std::string* error);
  ~DesktopScreen();
  DesktopScreen(const DesktopScreen&) = delete;
  DesktopScreen& operator=(const DesktopScreen&) = delete;

  // The frame changed: the window shows it soon (any thread).
  void FrameChanged();
  // Frames presented so far.
  uint64_t Presented() const;
  // The window's size on the desktop.
  int32_t WindowWidth() const;
  int32_t WindowHeight() const;

 private:
  DesktopScreen() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace plat
