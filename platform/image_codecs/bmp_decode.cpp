// BMP decoding. Outside data: every field is checked, sizes are computed in
// 64 bits, and the pixel rows (or, run-length encoded, the code stream) and
// the palette must lie inside the data before the picture is allocated, so a
// short file with a huge header costs nothing.
#include <bit>
#include <cstring>
#include <new>
#include <vector>

#include "platform/image_codecs/bmp_format.h"
#include "platform/image_codecs/codecs.h"

namespace plat::imaging {

namespace {

// Compression values of the information header beside BI_RGB and
// BI_BITFIELDS: run-length encoded 8-bit and 4-bit palette indices.
constexpr uint32_t kBiRle8 = 1, kBiRle4 = 2;

struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  uint32_t max = 0;  // mask >> shift

  uint8_t Expand(uint32_t pixel) const {
    const uint32_t v = (pixel & mask) >> shift;
    return uint8_t((uint64_t(v) * 255 + max / 2) / max);
  }
};

// A usable mask is non-zero, one run of ones, within the pixel's bits.
bool MakeChannel(uint32_t mask, uint32_t bitsPerPixel, Channel* out) {
  if (mask == 0) return false;
  if (bitsPerPixel < 32 && (mask >> bitsPerPixel) != 0) return false;
  const int shift = std::countr_zero(mask);
  const uint32_t run = mask >> shift;
  if ((run & (run + 1)) != 0) return false;  // not contiguous
  *out = Channel{mask, shift, run};
  return true;
}

struct Layout {
  uint32_t width = 0, height = 0;
  bool topDown = false;
  uint32_t bits = 0;
  Channel red, green, blue, alpha;
  bool hasAlpha = false;
  uint64_t stride = 0;
  uint64_t pixelOffset = 0;
  uint32_t compression = BI_RGB;
  uint64_t codeBytes = 0;        // run-length encoded: the code stream's length
  uint8_t palette[256][4] = {};  // B, G, R, reserved; unlisted entries black
};

HRESULT ReadLayout(const uint8_t* data, size_t size, Layout* l) {
  if (size < kBmpFileHeaderSize + 4) return E_IMAGE_CORRUPT;
  const BITMAPFILEHEADER fh = ReadFileHeader(data);
  const uint32_t headerSize = LoadLe32(data + kBmpFileHeaderSize);
  // Core headers (12 bytes) and OS/2 variants are not read.
  if (headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108 && headerSize != 124) {
    return headerSize < 40 ? E_IMAGE_FORMAT : E_IMAGE_CORRUPT;
  }
  if (size < uint64_t(kBmpFileHeaderSize) + headerSize) return E_IMAGE_CORRUPT;
  const BITMAPINFOHEADER ih = ReadInfoHeader(data + kBmpFileHeaderSize);

  if (ih.biWidth <= 0 || ih.biHeight == 0 || ih.biHeight == INT32_MIN) return E_IMAGE_CORRUPT;
  l->width = uint32_t(ih.biWidth);
  l->topDown = ih.biHeight < 0;
  l->height = uint32_t(l->topDown ? -ih.biHeight : ih.biHeight);
  if (const HRESULT hr = CheckImageSize(l->width, l->height); Failed(hr)) return hr;
  if (ih.biPlanes != 1) return E_IMAGE_CORRUPT;

  l->bits = ih.biBitCount;
  if (l->bits != 1 && l->bits != 4 && l->bits != 8 && l->bits != 16 && l->bits != 24 && l->bits != 32)
    return E_IMAGE_FORMAT;
  uint64_t headersEnd = uint64_t(kBmpFileHeaderSize) + headerSize;
  l->compression = ih.biCompression;
  l->pixelOffset = fh.bfOffBits;
  if (l->bits <= 8) {
    // The palette follows the headers: biClrUsed entries (0: all of them).
    if (ih.biCompression != BI_RGB && !(ih.biCompression == kBiRle8 && l->bits == 8) &&
        !(ih.biCompression == kBiRle4 && l->bits == 4))
      return ih.biCompression == BI_BITFIELDS ? E_IMAGE_CORRUPT : E_IMAGE_FORMAT;
    const uint32_t colours = ih.biClrUsed ? ih.biClrUsed : 1u << l->bits;
    if (colours > (1u << l->bits)) return E_IMAGE_CORRUPT;
    const uint64_t paletteEnd = headersEnd + uint64_t(colours) * 4;
    if (paletteEnd > size || paletteEnd > l->pixelOffset) return E_IMAGE_CORRUPT;
    std::memcpy(l->palette, data + headersEnd, size_t(colours) * 4);
    if (l->pixelOffset > size) return E_IMAGE_CORRUPT;
    if (ih.biCompression != BI_RGB) {
      if (l->topDown) return E_IMAGE_CORRUPT;  // run-length rows run bottom-up only
      l->codeBytes = size - l->pixelOffset;
      if (ih.biSizeImage != 0 && ih.biSizeImage < l->codeBytes) l->codeBytes = ih.biSizeImage;
      if (l->codeBytes < 2) return E_IMAGE_CORRUPT;
      return S_OK;
    }
    l->stride = BmpStride(l->width, l->bits);
    if (l->stride * l->height > size - l->pixelOffset) return E_IMAGE_CORRUPT;  // truncated
    return S_OK;
  }
  uint32_t masks[4] = {};
  if (ih.biCompression == BI_BITFIELDS) {
    if (l->bits == 24) return E_IMAGE_CORRUPT;
    const uint8_t* m = data + kBmpFileHeaderSize + kBmpInfoHeaderSize;
    if (headerSize == 40) {
      // The three masks follow the 40-byte header.
      headersEnd += kBmpMasksSize;
      if (size < headersEnd) return E_IMAGE_CORRUPT;
    }
    for (int i = 0; i < 3; ++i) masks[i] = LoadLe32(m + 4 * i);
    if (headerSize >= 56) masks[3] = LoadLe32(m + 12);
  } else if (ih.biCompression == BI_RGB) {
    if (l->bits == 16) {
      masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    } else if (l->bits == 32) {
      masks[0] = 0x00FF0000, masks[1] = 0x0000FF00, masks[2] = 0x000000FF;
    }
  } else {
    return E_IMAGE_FORMAT;  // run-length, JPEG or PNG payloads
  }
  if (l->bits != 24) {
    if (!MakeChannel(masks[0], l->bits, &l->red) || !MakeChannel(masks[1], l->bits, &l->green) ||
        !MakeChannel(masks[2], l->bits, &l->blue)) {
      return E_IMAGE_CORRUPT;
    }
    uint32_t used = masks[0] | masks[1] | masks[2];
    if ((masks[0] & masks[1]) || (masks[0] & masks[2]) || (masks[1] & masks[2])) {
      return E_IMAGE_CORRUPT;
    }
    if (masks[3] != 0) {
      if (!MakeChannel(masks[3], l->bits, &l->alpha) || (masks[3] & used)) return E_IMAGE_CORRUPT;
      l->hasAlpha = true;
    }
  }

  l->stride = BmpStride(l->width, l->bits);
  if (l->pixelOffset < headersEnd) return E_IMAGE_CORRUPT;
  if (l->pixelOffset > size || l->stride * l->height > size - l->pixelOffset) {
    return E_IMAGE_CORRUPT;  // truncated
  }
  return S_OK;
}

// The palette indices of a run-length encoded picture, bottom row first.
// Pixels that the codes skip (end of line, delta, early end) keep index 0,
// and runs past the right edge are cut there, as PC tools read such files;
// a code stream that ends inside a code, or before the last row without an
// end-of-bitmap code, is corrupt.
HRESULT DecodeRle(const uint8_t* codes, uint64_t n, const Layout& l, std::vector<uint8_t>* indices) {
  const bool four = l.compression == kBiRle4;
  uint64_t x = 0, y = 0, at = 0;
  auto put = [&](uint8_t index) {
    if (x < l.width && y < l.height) (*indices)[size_t(y * l.width + x)] = index;
    ++x;
  };
  while (y < l.height) {
    if (at + 2 > n) return E_IMAGE_CORRUPT;
    const uint8_t count = codes[at], value = codes[at + 1];
    at += 2;
    if (count > 0) {  // a run of one index (RLE4: two alternating)
      for (uint32_t i = 0; i < count; ++i) put(four ? uint8_t(i % 2 ? value & 0x0F : value >> 4) : value);
    } else if (value == 0) {  // end of line
      x = 0, ++y;
    } else if (value == 1) {  // end of bitmap
      return S_OK;
    } else if (value == 2) {  // delta: right and up
      if (at + 2 > n) return E_IMAGE_CORRUPT;
      x += codes[at], y += codes[at + 1];
      at += 2;
    } else {  // absolute: value indices, padded to a 16-bit boundary
      const uint64_t bytes = four ? (uint64_t(value) + 1) / 2 : value;
      if (at + bytes > n) return E_IMAGE_CORRUPT;
      for (uint32_t i = 0; i < value; ++i)
        put(four ? uint8_t(i % 2 ? codes[at + i / 2] & 0x0F : codes[at + i / 2] >> 4) : codes[at + i]);
      at += bytes + (bytes & 1);
    }
  }
  return S_OK;
}

}  // namespace

bool HasBmpSignature(const uint8_t* data, size_t size) {
  return size >= 2 && LoadLe16(data) == kBmpSignature;
}

HRESULT DecodeBmp(const uint8_t* data, size_t size, Bitmap* out) {
  if (!data || !out) return E_POINTER;
  if (!HasBmpSignature(data, size)) return E_IMAGE_FORMAT;
  Layout l;
  if (const HRESULT hr = ReadLayout(data, size, &l); Failed(hr)) return hr;
  Bitmap image;
  if (const HRESULT hr = AllocateBitmap(&image, l.width, l.height); Failed(hr)) return hr;
  image.hasAlpha = l.hasAlpha;

  if (l.compression == kBiRle8 || l.compression == kBiRle4) {
    std::vector<uint8_t> indices;
    try {
      indices.assign(size_t(l.width) * l.height, 0);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    if (const HRESULT hr = DecodeRle(data + l.pixelOffset, l.codeBytes, l, &indices); Failed(hr)) return hr;
    for (uint32_t y = 0; y < l.height; ++y) {
      const uint8_t* src = indices.data() + size_t(l.height - 1 - y) * l.width;
      uint8_t* dst = image.Row(y);
      for (uint32_t x = 0; x < l.width; ++x, dst += 4) std::memcpy(dst, l.palette[src[x]], 3), dst[3] = 255;
    }
    *out = std::move(image);
    return S_OK;
  }

  for (uint32_t y = 0; y < l.height; ++y) {
    const uint32_t fileRow = l.topDown ? y : l.height - 1 - y;
    const uint8_t* src = data + l.pixelOffset + l.stride * fileRow;
    uint8_t* dst = image.Row(y);
    for (uint32_t x = 0; x < l.width; ++x, dst += 4) {
      if (l.bits <= 8) {
        const uint32_t perByte = 8 / l.bits, bit = (perByte - 1 - x % perByte) * l.bits;
        const uint8_t index = uint8_t((src[x / perByte] >> bit) & ((1u << l.bits) - 1));
        std::memcpy(dst, l.palette[index], 3), dst[3] = 255;
        continue;
      }
      if (l.bits == 24) {
        dst[0] = src[3 * x], dst[1] = src[3 * x + 1], dst[2] = src[3 * x + 2], dst[3] = 255;
        continue;
      }
      const uint32_t pixel = l.bits == 16 ? LoadLe16(src + 2 * x) : LoadLe32(src + 4 * x);
      dst[0] = l.blue.Expand(pixel);
      dst[1] = l.green.Expand(pixel);
      dst[2] = l.red.Expand(pixel);
      dst[3] = l.hasAlpha ? l.alpha.Expand(pixel) : 255;
    }
  }
  *out = std::move(image);
  return S_OK;
}

}  // namespace plat::imaging
