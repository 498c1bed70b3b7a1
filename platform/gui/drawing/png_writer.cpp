// Writes a 24-bit BGR pixel buffer as an RGB PNG file with libpng.
#include "platform/gui/drawing/png_writer.h"

#include <png.h>

#include <cstdio>
#include <vector>

namespace plat {

bool WritePixelsPng(const PixelBuffer& pixels, const std::string& hostPath) {
  if (!pixels.bits || pixels.width <= 0 || pixels.height <= 0) return false;
  FILE* f = std::fopen(hostPath.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::vector<uint8_t> row(size_t(pixels.width) * 3);
  bool ok = false;
  if (png && info && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(pixels.width), png_uint_32(pixels.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Frames are recorded while the instrument runs: the fastest deflate and
    // one fixed filter write a screen several times faster than the default
    // search over every filter at level 6, for files of about the same size
    // (screens are flat colour) and the same pixels.
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_write_info(png, info);
    for (int32_t y = 0; y < pixels.height; ++y) {
      const uint8_t* src = pixels.Row(y);
      for (int32_t x = 0; x < pixels.width; ++x) {
        row[size_t(x) * 3 + 0] = src[x * 3 + 2];
        row[size_t(x) * 3 + 1] = src[x * 3 + 1];
        row[size_t(x) * 3 + 2] = src[x * 3 + 0];
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  return std::fclose(f) == 0 && ok;
}

}  // namespace plat
