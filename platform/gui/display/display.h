// The display: one framebuffer of the display's size that top-level windows
// are drawn into, and a backend that shows it. Backends:
//   "headless" - keeps the frame in memory; WriteFramePng on request
//                (tests, CI, machines without a display);
//   "sdl"      - a real window on the desktop (SDL2), scaled to fit, with
//                the instrument's keys mapped from a PC keyboard and mouse
//                clicks delivered to the window under the pointer.
// OpenDisplay's "auto" picks "sdl" when the environment has DISPLAY (or
// WAYLAND_DISPLAY) and SDL can open a window, otherwise "headless".
// With "auto", ULMIX_DISPLAY=headless|sdl chooses instead (an explicit
// request is kept: the gallery and tests always render headless).
//
// The frame is top-down 24-bit BGR with a 4-byte aligned stride (gdi.h).
// Drawing into window DCs takes the frame lock for each operation; code
// that reads the frame directly holds a DisplayFrameLock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/gui/drawing/frame.h"
#include "platform/gui/drawing/gdi.h"
#include "platform/gui/drawing/png_writer.h"
#include "platform/text/text.h"

namespace plat {

class DisplayBackend {
 public:
  virtual ~DisplayBackend() = default;
  virtual const char* Name() const = 0;
  // The frame changed (called after drawing into window DCs, any thread).
  virtual void FrameChanged() = 0;
};

// Opens the process's display of width x height with the named backend
// ("auto", "headless", "sdl"); replaces an open one. In a program of the
// instrument (started by the power switch) it attaches the instrument's
// display instead, whatever the backend (AttachInstrumentDisplay). Returns false when the
// size is not positive or an explicitly requested "sdl" cannot start (the
// headless backend is then used).
bool OpenDisplay(int32_t width, int32_t height, const std::string& backend = "auto");
// Makes the instrument's display of the device root (DIR/hw/display.bin,
// made by the power switch) this process's display: window DCs draw into the
// frame every process of the instrument shares, under its cross-process lock.
// False when the root has no instrument display. The window manager attaches
// by itself when a process creates its first top-level window without an
// open display.
bool AttachInstrumentDisplay();
bool IsInstrumentDisplayAttached();
// For the power switch's boot report: the screen a program shows now (by
// name) and the text of its status line. Kept in the instrument's display
// with the time; nothing happens without an attached instrument display.
void NoteScreenShown(WStringView name);
void NoteStatusText(WStringView text);
// Closes the display (the SDL window goes away). Drawing into window DCs
// afterwards draws nothing.
void CloseDisplay();
bool IsDisplayOpen();
// Name of the backend in use ("headless", "sdl"), empty when closed.
std::string DisplayBackendName();
int32_t DisplayWidth();
int32_t DisplayHeight();

// Holds the frame lock; Pixels() is valid while it is held.
class DisplayFrameLock {
 public:
  DisplayFrameLock();
  ~DisplayFrameLock();
  DisplayFrameLock(const DisplayFrameLock&) = delete;
  DisplayFrameLock& operator=(const DisplayFrameLock&) = delete;
  // False when no display is open (then Pixels() is empty).
  bool Valid() const;
  const PixelBuffer& Pixels() const;
};

// One pixel of the current frame (CLR_INVALID outside or when closed).
COLORREF GetDisplayPixel(int32_t x, int32_t y);

// Writes the current frame as a 24-bit RGB PNG file (host path).
bool WriteFramePng(const std::string& hostPath);
// Any pixel buffer: WritePixelsPng (png_writer.h).

// NotifyFrameChanged and PublishFrameChanges: frame.h.

// Number of times NotifyFrameChanged ran since the display was opened (lets
// tests and benchmarks see whether anything was drawn).
uint64_t DisplayFrameChanges();

}  // namespace plat
