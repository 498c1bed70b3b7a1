// PNG files of pixel buffers (libpng): the display's frame grabs, the
// frame writer's and the gallery's pictures.
#pragma once

#include <string>

#include "platform/gui/drawing/gdi.h"

namespace plat {

// Writes a pixel buffer as a 24-bit RGB PNG file (host path).
bool WritePixelsPng(const PixelBuffer& pixels, const std::string& hostPath);

}  // namespace plat
