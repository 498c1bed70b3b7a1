// An animated GIF of a run's display (`ulmix run --record FILE.gif`), made
// after the run from the frames the presenter wrote: each frame shows for
// as long as the instrument showed it (instrument time, so the recording is
// paced the same at every speed), only the region that changed since the
// frame before is stored, each with a palette libimagequant chose for it,
// written by giflib. The last frame stays for holdLastMs.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "host/frame_writer.h"

namespace host {

struct GifSummary {
  size_t frames = 0;  // images in the file (unchanged frames are merged into the one before)
  uint64_t bytes = 0;
};

bool WriteGif(const std::filesystem::path& file, const std::vector<WrittenFrame>& frames, uint32_t holdLastMs,
              GifSummary* summary, std::string* error);

}  // namespace host
