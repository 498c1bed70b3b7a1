// The format codecs behind the factory and the encoders. Decoders check
// every header field and the dimensions before allocating anything and
// fail with E_IMAGE_FORMAT (not this format / a variant we do not read),
// E_IMAGE_CORRUPT (malformed or truncated) or E_IMAGE_TOO_LARGE.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/image_codecs/bitmap.h"

namespace plat::imaging {

bool HasBmpSignature(const uint8_t* data, size_t size);
bool HasPngSignature(const uint8_t* data, size_t size);

// BMP: 1, 4 and 8 bits with a palette (8 and 4 bits also run-length
// encoded, bottom-up), 16 bits (5-5-5 or bit fields), 24 bits, 32 bits
// (plain or bit fields); bottom-up or top-down; information headers of 40 to
// 124 bytes.
HRESULT DecodeBmp(const uint8_t* data, size_t size, Bitmap* out);
// PNG: every standard colour type and depth (through libpng), as 8-bit BGRA.
HRESULT DecodePng(const uint8_t* data, size_t size, Bitmap* out);

// BMP of 24 bits or 16 bits (5-6-5 bit fields), bottom-up; alpha is dropped.
HRESULT EncodeBmp(const Bitmap& image, uint32_t bitsPerPixel, std::string* out);
// PNG, with an alpha channel when the image has one.
HRESULT EncodePng(const Bitmap& image, std::string* out);
// Baseline JPEG of quality 0-100; exifApp1, when not empty, is the payload
// of an APP1 segment written after the JFIF header (at most 65533 bytes).
HRESULT EncodeJpeg(const Bitmap& image, int quality, const std::string& exifApp1, std::string* out);

}  // namespace plat::imaging
