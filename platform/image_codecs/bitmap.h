// The decoded form of every image: top-down rows of 32-bit pixels, bytes
// blue, green, red, alpha (not premultiplied), width * 4 bytes per row.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/image_codecs/imaging.h"

namespace plat::imaging {

struct Bitmap {
  uint32_t width = 0;
  uint32_t height = 0;
  bool hasAlpha = false;  // some pixel is not opaque (or the source had alpha)
  std::vector<uint8_t> bgra;

  size_t Stride() const { return size_t(width) * 4; }
  uint8_t* Row(uint32_t y) { return bgra.data() + Stride() * y; }
  const uint8_t* Row(uint32_t y) const { return bgra.data() + Stride() * y; }
};

// S_OK when width x height is a non-empty size within the bounds of
// imaging.h, else E_IMAGE_CORRUPT (empty) or E_IMAGE_TOO_LARGE.
HRESULT CheckImageSize(uint64_t width, uint64_t height);

// Sizes the pixel memory (after CheckImageSize); E_OUTOFMEMORY on failure.
HRESULT AllocateBitmap(Bitmap* bitmap, uint32_t width, uint32_t height);

}  // namespace plat::imaging
