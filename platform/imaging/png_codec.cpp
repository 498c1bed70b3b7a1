// PNG through libpng's simplified interface, which keeps libpng's error
// handling (its long jumps) inside the C library.
#include <png.h>

#include <cstring>
#include <new>

#include "platform/imaging/codecs.h"

namespace plat::imaging {

bool HasPngSignature(const uint8_t* data, size_t size) {
  return size >= 8 && png_sig_cmp(data, 0, 8) == 0;
}

HRESULT DecodePng(const uint8_t* data, size_t size, Bitmap* out) {
  if (!data || !out) return E_POINTER;
  if (!HasPngSignature(data, size)) return E_IMAGE_FORMAT;
  // libpng refuses absurd sizes with a generic error; say what is wrong.
  if (size >= 24 && std::memcmp(data + 12, "IHDR", 4) == 0) {
    const uint64_t w = png_get_uint_32(data + 16), h = png_get_uint_32(data + 20);
    if (w && h && CheckImageSize(w, h) == E_IMAGE_TOO_LARGE) return E_IMAGE_TOO_LARGE;
  }
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, data, size)) {
    png_image_free(&png);
    return E_IMAGE_CORRUPT;
  }
  // The header's dimensions are checked before libpng inflates anything.
  if (const HRESULT hr = CheckImageSize(png.width, png.height); Failed(hr)) {
    png_image_free(&png);
    return hr;
  }
  // Colour types with alpha and palettes or greys with transparency keep it.
  const bool alpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  // Deflate expands at most 1032-fold: rows (at one bit per pixel at least)
  // that the file is too small to hold mean a cut file, found before the
  // picture is allocated.
  const uint64_t minRowBytes = 1 + (uint64_t(png.width) + 7) / 8;
  if (minRowBytes * png.height > uint64_t(size) * 1032) {
    png_image_free(&png);
    return E_IMAGE_CORRUPT;
  }
  png.format = PNG_FORMAT_BGRA;
  Bitmap image;
  if (const HRESULT hr = AllocateBitmap(&image, png.width, png.height); Failed(hr)) {
    png_image_free(&png);
    return hr;
  }
  if (!png_image_finish_read(&png, nullptr, image.bgra.data(), int32_t(image.Stride()), nullptr)) {
    png_image_free(&png);
    return E_IMAGE_CORRUPT;
  }
  png_image_free(&png);
  image.hasAlpha = alpha;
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
