// The frames `ulmix run` records: a PNG of the display whenever it changed,
// at most one per interval (200 ms) of instrument time, named by the
// milliseconds since power-on ("002400.png"), and the last frame at
// power-off. A frame equal to the one written before is not written again.
// Without a folder the writer only keeps the times (for the boot report).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/gui/drawing/gdi.h"

namespace host {

struct WrittenFrame {
  uint32_t ms = 0;
  std::filesystem::path file;  // empty when only recorded
};

class FrameWriter {
 public:
  // settleMs: a change is written only once the display has been still for
  // that long (or the change waited a whole interval), so that a frame is
  // not one taken halfway through a repaint. On the instrument clock at
  // speed max time moves on only while every thread of the instrument
  // waits, so any settle time means "after the painting is done".
  explicit FrameWriter(std::filesystem::path folder, uint32_t intervalMs = 200, uint32_t settleMs = 0);

  // Makes the folder and removes frames of an earlier run from it (only
  // files named like a frame). False and *error when it cannot be made.
  bool Prepare(std::string* error);
  // The display changed (at instrument time ms).
  void Changed(uint32_t ms = 0);
  // When the pending change is due to be written (nullopt: none pending).
  std::optional<uint32_t> DueAt() const;
  // Writes the frame for the pending change at instrument time ms.
  bool Write(uint32_t ms, const plat::PixelBuffer& frame);
  // Who makes the PNG of a frame to write: by default Write itself. The
  // presenter hands it to a thread outside the instrument's account, so that
  // instrument time does not wait for the encoding. The encoder gets the
  // file and the frame (bits is a copy of its own, the frame's layout).
  using Encoder = std::function<bool(const std::filesystem::path& file, std::vector<uint8_t> bits,
                                     plat::PixelBuffer layout)>;
  void EncodeWith(Encoder encoder) { encoder_ = std::move(encoder); }
  const std::vector<WrittenFrame>& Written() const { return written_; }
  const std::filesystem::path& Folder() const { return folder_; }

  static std::string FileName(uint32_t ms);

 private:
  std::filesystem::path folder_;
  uint32_t interval_;
  uint32_t settle_;
  bool pending_ = false;
  uint32_t firstChange_ = 0, lastChange_ = 0;  // of the pending change
  std::optional<uint32_t> last_;
  std::vector<uint8_t> lastPixels_;
  std::vector<WrittenFrame> written_;
  Encoder encoder_;
};

}  // namespace host
