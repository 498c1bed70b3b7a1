// PNG: decoding through libpng's full interface, whose transformations give
// exact 8-bit samples for every colour type, depth and interlacing (16-bit
// samples scaled with rounding, no gamma applied: the picture shows what the
// file holds); encoding through the simplified interface. libpng reports
// errors by a long jump, so the reading frame holds nothing that needs a
// destructor.
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <new>
#include <vector>

#include "platform/image_codecs/codecs.h"

namespace plat::imaging {

bool HasPngSignature(const uint8_t* data, size_t size) {
  return size >= 8 && png_sig_cmp(data, 0, 8) == 0;
}

namespace {

struct PngSource {
  const uint8_t* data;
  size_t size;
  size_t pos;
  Bitmap* image;
  std::vector<png_bytep>* rows;
  HRESULT failure;  // what a long jump out of libpng means
  bool alpha;
};

void ReadFromMemory(png_structp png, png_bytep out, size_t n) {
  auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
  if (n > src->size - src->pos) png_error(png, "the file ends early");
  std::memcpy(out, src->data + src->pos, n);
  src->pos += n;
}

[[noreturn]] void OnPngError(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}
void OnPngWarning(png_structp, png_const_charp) {}

// Everything between the long jump's target and libpng's calls is plain data.
HRESULT ReadPng(png_structp png, png_infop info, PngSource* src) {
  if (setjmp(png_jmpbuf(png))) return src->failure;
  png_set_read_fn(png, src, ReadFromMemory);
  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, colour = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
  if (const HRESULT hr = CheckImageSize(width, height); Failed(hr)) return hr;
  // Deflate expands at most 1032-fold: rows (at one bit per pixel at least)
  // that the file is too small to hold mean a cut file, found before the
  // picture is allocated.
  const uint64_t minRowBytes = 1 + (uint64_t(width) + 7) / 8;
  if (minRowBytes * height > uint64_t(src->size) * 1032) return E_IMAGE_CORRUPT;

  // Colour types with alpha, and palettes or greys with transparency, keep it.
  src->alpha = (colour & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  png_set_expand(png);    // palette to RGB, greys below 8 bits to 8, tRNS to alpha
  png_set_scale_16(png);  // 16 to 8 bits, rounded (not cut)
  png_set_gray_to_rgb(png);
  if (!src->alpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_bgr(png);
  png_set_interlace_handling(png);  // all Adam7 passes into the full rows
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != size_t(width) * 4) return E_IMAGE_FORMAT;

  src->failure = AllocateBitmap(src->image, width, height);
  if (Failed(src->failure)) return src->failure;
  src->failure = E_IMAGE_CORRUPT;
  src->rows->resize(height);
  for (png_uint_32 y = 0; y < height; ++y) (*src->rows)[y] = src->image->Row(y);
  png_read_image(png, src->rows->data());
  png_read_end(png, nullptr);
  return S_OK;
}

}  // namespace

HRESULT DecodePng(const uint8_t* data, size_t size, Bitmap* out) {
  if (!data || !out) return E_POINTER;
  if (!HasPngSignature(data, size)) return E_IMAGE_FORMAT;
  // libpng refuses absurd sizes with a generic error; say what is wrong.
  if (size >= 24 && std::memcmp(data + 12, "IHDR", 4) == 0) {
    const uint64_t w = png_get_uint_32(data + 16), h = png_get_uint_32(data + 20);
    if (w && h && CheckImageSize(w, h) == E_IMAGE_TOO_LARGE) return E_IMAGE_TOO_LARGE;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
  if (!png) return E_OUTOFMEMORY;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return E_OUTOFMEMORY;
  }
  Bitmap image;
  std::vector<png_bytep> rows;
  PngSource src{data, size, 0, &image, &rows, E_IMAGE_CORRUPT, false};
  HRESULT hr = S_OK;
  try {
    hr = ReadPng(png, info, &src);
  } catch (const std::bad_alloc&) {
    hr = E_OUTOFMEMORY;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  if (Failed(hr)) return hr;
  image.hasAlpha = src.alpha;
  *out = std::move(image);
  return S_OK;
}

HRESULT EncodePng(const Bitmap& image, std::string* out) {
  if (!out) return E_POINTER;
  if (Failed(CheckImageSize(image.width, image.height)) ||
      image.bgra.size() != image.Stride() * image.height) {
    return E_INVALIDARG;
  }
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = image.width;
  png.height = image.height;
  // An opaque picture is stored without its alpha channel (a quarter smaller).
  std::vector<uint8_t> rgb;
  const void* pixels = image.bgra.data();
  int32_t stride = int32_t(image.Stride());
  if (image.hasAlpha) {
    png.format = PNG_FORMAT_BGRA;
  } else {
    png.format = PNG_FORMAT_BGR;
    try {
      rgb.resize(size_t(image.width) * image.height * 3);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    for (size_t i = 0, n = size_t(image.width) * image.height; i < n; ++i) {
      std::memcpy(&rgb[3 * i], &image.bgra[4 * i], 3);
    }
    pixels = rgb.data();
    stride = int32_t(image.width * 3);
  }
  png_alloc_size_t bytes = 0;
  if (!png_image_write_to_memory(&png, nullptr, &bytes, 0, pixels, stride, nullptr)) {
    png_image_free(&png);
    return E_FAIL;
  }
  std::string file;
  try {
    file.resize(bytes);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  if (!png_image_write_to_memory(&png, file.data(), &bytes, 0, pixels, stride, nullptr)) {
    png_image_free(&png);
    return E_FAIL;
  }
  file.resize(bytes);
  *out = std::move(file);
  return S_OK;
}

}  // namespace plat::imaging
