// The firmware's screen, drawn by the GUI module: the product, battery
// capacity and voltage, external power, accessories, GPS, RF temperature,
// heading, operating time and, while one runs, the shutdown countdown; a
// softkey bar with "Quit" (F1: the power-off path) and "Restart" (F6: the
// firmware is started again). Lives on the GUI thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "modules/rtdb_records.h"
#include "platform/gui/windows/window.h"

namespace modules {

struct ScreenLine {
  std::string label;
  std::string value;
  bool alert = false;  // shown in the warning colour
};

// What the screen shows, from the runtime database and the accessory view
// (a function of its own so tests can read it without a display).
std::vector<ScreenLine> ScreenContent();
// The seconds the shutdown countdown of b still has to run, rounded up.
uint32_t CountdownSecondsLeft(const sBATTERY_STATE& b);

class FirmwareScreen {
 public:
  // Creates the top-level window (nullptr when the window system refuses).
  static std::unique_ptr<FirmwareScreen> Create(plat::HINSTANCE instance);
  ~FirmwareScreen();
  FirmwareScreen(const FirmwareScreen&) = delete;
  FirmwareScreen& operator=(const FirmwareScreen&) = delete;

  void Refresh();
  plat::HWND Window() const;

 private:
  FirmwareScreen();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace modules
