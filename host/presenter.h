// The power switch's presenter of the instrument's display: while the
// instrument runs it shows the display in a desktop window (when there is a
// desktop) or records it as PNG frames (headless, or --frames), presses the
// scripted keys at their times, and turns the desktop window's keys and
// clicks into instrument key presses. It sleeps on the display's change
// counter and its next deadline: no polling.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/frame_writer.h"
#include "host/key_script.h"

namespace host {

struct PresenterOptions {
  std::filesystem::path deviceRoot;
  std::filesystem::path framesFolder;  // empty: no PNG files
  bool desktopWindow = false;          // try a desktop window
  std::vector<ScriptedKey> keys;
  uint32_t frameIntervalMs = 200;
  double speed = 1.0;  // instrument time per host time; 0: as fast as possible
};

struct PressedKey {
  uint32_t ms = 0;  // since power-on
  std::string name;
  bool delivered = false;    // a foreground window's process took it
  double frameAfterMs = -1;  // key to the next changed frame; -1: none within 1 s
  bool scripted = false;
};

struct PresenterSummary {
  std::string backend;  // "window" or "headless"
  std::vector<WrittenFrame> frames;
  std::vector<PressedKey> keys;
  std::filesystem::path framesFolder;
  uint32_t changes = 0;  // display changes seen
  struct Screen {
    uint32_t ms = 0;
    std::string name;
  };
  std::vector<Screen> screensNoted;  // as the programs named them
  std::string statusText;            // the last status-line text
  uint32_t statusMs = 0;
};

class Presenter {
 public:
  // Starts presenting the display the power switch made in deviceRoot
  // (the instrument is switched on: power-on time is now). A desktop window
  // that cannot open falls back to headless with one line on *note.
  // Null and *error when there is no display or the folder cannot be used.
  static std::unique_ptr<Presenter> Start(const PresenterOptions& options, std::string* note,
                                          std::string* error);
  ~Presenter();
  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;

  // Stops at power-off, writing the last frame.
  void Stop();
  PresenterSummary Summary() const;

 private:
  Presenter() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace host
