// The BMP file layout: a 14-byte file header, the 40-byte information header
// (plat::BITMAPINFOHEADER, gdi.h), for 16-bit bit fields three 32-bit colour
// masks, then the pixel rows, each padded to a multiple of 4 bytes. All
// fields are little-endian; the helpers below read and write them byte by
// byte, so the layout does not depend on the host.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/gui/drawing/gdi.h"
#include "platform/text/little_endian.h"

namespace plat::imaging {

#pragma pack(push, 1)
struct BITMAPFILEHEADER {
  uint16_t bfType = 0x4D42;  // "BM"
  uint32_t bfSize = 0;       // whole file
  uint16_t bfReserved1 = 0;
  uint16_t bfReserved2 = 0;
  uint32_t bfOffBits = 0;  // start of the pixel rows
};
#pragma pack(pop)
static_assert(sizeof(BITMAPFILEHEADER) == 14);
static_assert(offsetof(BITMAPFILEHEADER, bfSize) == 2);
static_assert(offsetof(BITMAPFILEHEADER, bfReserved1) == 6);
static_assert(offsetof(BITMAPFILEHEADER, bfOffBits) == 10);

constexpr uint16_t kBmpSignature = 0x4D42;
constexpr uint32_t kBmpFileHeaderSize = 14;
constexpr uint32_t kBmpInfoHeaderSize = 40;
constexpr uint32_t kBmpMasksSize = 12;
// The 5-6-5 masks of 16-bit bit fields.
constexpr uint32_t kMask565Red = 0xF800, kMask565Green = 0x07E0, kMask565Blue = 0x001F;

// Bytes per row of a BMP of that width and bit count (padded to 4).
constexpr uint64_t BmpStride(uint64_t width, uint32_t bitsPerPixel) {
  return ((width * bitsPerPixel + 31) / 32) * 4;
}

using plat::LoadLe16;
using plat::LoadLe32;
using plat::StoreLe16;
using plat::StoreLe32;

void WriteFileHeader(uint8_t out[kBmpFileHeaderSize], const BITMAPFILEHEADER& h);
void WriteInfoHeader(uint8_t out[kBmpInfoHeaderSize], const BITMAPINFOHEADER& h);
BITMAPFILEHEADER ReadFileHeader(const uint8_t in[kBmpFileHeaderSize]);
BITMAPINFOHEADER ReadInfoHeader(const uint8_t in[kBmpInfoHeaderSize]);

}  // namespace plat::imaging
