/*
 * Checks a picture's size against the limits before its zero-filled pixel memory is allocated.
 */
#include "platform/image_codecs/bitmap.h"

#include <new>

namespace plat::imaging {

HRESULT CheckImageSize(uint64_t width, uint64_t height) {
  if (width == 0 || height == 0) return E_IMAGE_CORRUPT;
  // The sides are bounded before the product is formed, which keeps huge 64-bit inputs from
  // wrapping past the pixel limit.
  if (width > kMaxImageSide || height > kMaxImageSide || width * height > kMaxImagePixels) {
    return E_IMAGE_TOO_LARGE;
  }
  return S_OK;
}

HRESULT AllocateBitmap(Bitmap* bitmap, uint32_t width, uint32_t height) {
  const HRESULT hr = CheckImageSize(width, height);
  if (Failed(hr)) return hr;
  try {
    bitmap->bgra.assign(size_t(width) * height * 4, 0);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  bitmap->width = width;
  bitmap->height = height;
  return S_OK;
}

}  // namespace plat::imaging
