/*
 * Converts the two BMP headers between structs and little-endian bytes, placing each field at its
 * offset in the struct. That works because the struct layouts equal the file layouts. The readers
 * check nothing, neither signature nor sizes, so judging the values is left to their callers.
 */
#include "platform/image_codecs/bmp_format.h"

namespace plat::imaging {

// The bound in the parameter is not enforced, as out is a plain pointer; the caller must provide
// all 14 bytes.
void WriteFileHeader(uint8_t out[kBmpFileHeaderSize], const BITMAPFILEHEADER& h) {
  StoreLe16(out + offsetof(BITMAPFILEHEADER, bfType), h.bfType);
  StoreLe32(out + offsetof(BITMAPFILEHEADER, bfSize), h.bfSize);
  StoreLe16(out + offsetof(BITMAPFILEHEADER, bfReserved1), h.bfReserved1);
  StoreLe16(out + offsetof(BITMAPFILEHEADER, bfReserved2), h.bfReserved2);
  StoreLe32(out + offsetof(BITMAPFILEHEADER, bfOffBits), h.bfOffBits);
}

BITMAPFILEHEADER ReadFileHeader(const uint8_t in[kBmpFileHeaderSize]) {
  BITMAPFILEHEADER h;
  h.bfType = LoadLe16(in + offsetof(BITMAPFILEHEADER, bfType));
  h.bfSize = LoadLe32(in + offsetof(BITMAPFILEHEADER, bfSize));
  h.bfReserved1 = LoadLe16(in + offsetof(BITMAPFILEHEADER, bfReserved1));
  h.bfReserved2 = LoadLe16(in + offsetof(BITMAPFILEHEADER, bfReserved2));
  h.bfOffBits = LoadLe32(in + offsetof(BITMAPFILEHEADER, bfOffBits));
  return h;
}

// One field per line; clang-format would fold them differently each run.
// clang-format off
#define ULMIX_INFO_FIELDS(X) \
  X(biSize, 32)              \
  X(biWidth, 32)             \
  X(biHeight, 32)            \
  X(biPlanes, 16)            \
  X(biBitCount, 16)          \
  X(biCompression, 32)       \
  X(biSizeImage, 32)         \
  X(biXPelsPerMeter, 32)     \
  X(biYPelsPerMeter, 32)     \
  X(biClrUsed, 32)           \
  X(biClrImportant, 32)
// clang-format on

void WriteInfoHeader(uint8_t out[kBmpInfoHeaderSize], const BITMAPINFOHEADER& h) {
// X(biPlanes, 16) becomes StoreLe16 at the offset of biPlanes with the value cast to uint16_t. The
// cast stores a negative number as its two's complement.
#define X(field, bits) StoreLe##bits(out + offsetof(BITMAPINFOHEADER, field), uint##bits##_t(h.field));
  ULMIX_INFO_FIELDS(X)
#undef X
}

BITMAPINFOHEADER ReadInfoHeader(const uint8_t in[kBmpInfoHeaderSize]) {
  BITMAPINFOHEADER h;
// The cast to the field's own type restores the sign: 0xFFFFFFFF read into a signed 32-bit field
// becomes -1.
#define X(field, bits) h.field = decltype(h.field)(LoadLe##bits(in + offsetof(BITMAPINFOHEADER, field)));
  ULMIX_INFO_FIELDS(X)
#undef X
  return h;
}

}  // namespace plat::imaging
