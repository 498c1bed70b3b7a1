// The instrument's display from outside its processes: the power switch
// makes it at power-on, and presents it (a desktop window or PNG frames),
// `ulmix screen` grabs it, `ulmix post` finds its windows. The frame and the
// window table live in DIR/hw/display.bin (display_file.h); the processes
// of the instrument draw into it through their window managers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/drawing/gdi.h"
#include "platform/gui/windows/window.h"
#include "platform/kernel/clock.h"

namespace plat {

namespace display {
class Mapping;
}

// Makes (or, at a new power-on, clears to black with no windows) the display
// of deviceRoot. False and *error when it cannot.
bool CreateInstrumentDisplay(const std::filesystem::path& deviceRoot, int32_t width, int32_t height,
                             std::string* error);

struct InstrumentWindow {
  HWND hwnd = 0;
  int32_t pid = 0;  // owner process
  RECT rect;        // display coordinates
  bool visible = false;
  std::u16string className, title;
};

// The number the instrument's processes gave a registered window message
// (RegisterWindowMessage), 0 when none of them registered the name. Reads
// DIR/gui/messages; registers nothing.
uint32_t FindRegisteredWindowMessage(const std::filesystem::path& deviceRoot, std::u16string_view name);

class InstrumentDisplayView {
 public:
  // Null when deviceRoot has no instrument display. Creates nothing.
  static std::unique_ptr<InstrumentDisplayView> Open(const std::filesystem::path& deviceRoot);
  ~InstrumentDisplayView();
  InstrumentDisplayView(const InstrumentDisplayView&) = delete;
  InstrumentDisplayView& operator=(const InstrumentDisplayView&) = delete;

  int32_t Width() const;
  int32_t Height() const;
  // The change counter: it moves whenever a process drew on the display.
  uint32_t Changes() const;
  // Sleeps (futex, no polling) until the counter differs from seen or
  // hostTimeoutMs of host time passed; returns the counter. Host time,
  // because a presenter outside the instrument cannot sleep on instrument
  // time without looking at the clock again and again.
  uint32_t WaitForChange(uint32_t seen, uint32_t hostTimeoutMs);
  // The same on a clock's timeline (deadline in clock.NowMicros(),
  // kNoDeadline for none), for a thread in the instrument clock's account.
  uint32_t WaitForChangeOn(Clock& clock, uint32_t seen, uint64_t deadline);
  // Ends every WaitForChange at once (counts as a change).
  void Interrupt();
  // A copy of the frame taken under the display's lock (top-down 24-bit BGR);
  // the returned buffer points into storage.
  PixelBuffer CopyFrame(std::vector<uint8_t>& storage);

  // The instrument's top-level windows, bottom of the z-order first, and
  // its foreground window (0 when none).
  std::vector<InstrumentWindow> Windows();
  HWND Foreground();

  // Input as the instrument's keyboard and touch give it: a key to the
  // foreground window, a click (WM_LBUTTONDOWN / WM_LBUTTONUP) to the window
  // under a display point, a close request to the foreground window. False
  // when there is no such window or its process did not take it.
  bool PressKey(uint32_t virtualKey, bool down, uint32_t scanCode);
  bool Click(uint32_t message, POINT displayPoint);
  bool RequestClose();
  // Posts a message from WM_USER up to a window of the instrument (what
  // crosses processes); false when the window's process did not take it.
  bool Post(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam);

  // What the programs noted (NoteScreenShown, NoteStatusText): screens with
  // their ticks, the last status text with its tick (empty when none).
  struct ScreenNote {
    uint32_t tick = 0;
    std::u16string name;
  };
  std::vector<ScreenNote> ScreensNoted();
  std::u16string StatusText(uint32_t* tick);

  // Drops the windows of processes that ended (a crashed program's windows
  // must not hide the display) and has what they covered repainted.
  void PruneEndedProcesses();

 private:
  InstrumentDisplayView() = default;
  std::shared_ptr<display::Mapping> m_;
};

}  // namespace plat
