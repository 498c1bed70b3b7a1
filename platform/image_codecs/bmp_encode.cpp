// BMP encoding: bottom-up rows, 24 bits plain or 16 bits with 5-6-5 bit
// fields (the layout the bridge itself writes for screen captures).
#include <new>

#include "platform/image_codecs/bmp_format.h"
#include "platform/image_codecs/codecs.h"

namespace plat::imaging {

// The file is sized up front, built in one string and moved to *out as the last step, so a failing
// call leaves *out as it was.
HRESULT EncodeBmp(const Bitmap& image, uint32_t bitsPerPixel, std::string* out) {
  if (!out) return E_POINTER;
  if (bitsPerPixel != 24 && bitsPerPixel != 16) return E_INVALIDARG;
  // The pixel loops index image.bgra without bounds checks, so its size has to match the
  // dimensions exactly.
  if (Failed(CheckImageSize(image.width, image.height)) ||
      image.bgra.size() != image.Stride() * image.height) {
    return E_INVALIDARG;
  }
  const bool masks = bitsPerPixel == 16;
  // A 3-pixel row at 24 bits needs 9 bytes: (72 + 31) / 32 is 3, times 4 gives a stride of 12.
  const uint64_t stride = BmpStride(image.width, bitsPerPixel);
  const uint64_t imageSize = stride * image.height;
  const uint32_t offset = kBmpFileHeaderSize + kBmpInfoHeaderSize + (masks ? kBmpMasksSize : 0);
  // bfSize, bfOffBits and biSizeImage are 32-bit fields; the sum is kept in 64 bits until this
  // check has passed.
  if (offset + imageSize > UINT32_MAX) return E_IMAGE_TOO_LARGE;

  std::string file;
  try {
    // The zero fill also supplies the padding at each row's end, which the pixel loops never
    // write.
    file.assign(size_t(offset + imageSize), '\0');
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  auto* p = reinterpret_cast<uint8_t*>(file.data());

  BITMAPFILEHEADER fh;
  fh.bfSize = uint32_t(offset + imageSize);
  fh.bfOffBits = offset;
  WriteFileHeader(p, fh);
  BITMAPINFOHEADER ih;
  ih.biWidth = int32_t(image.width);
  ih.biHeight = int32_t(image.height);
  ih.biBitCount = uint16_t(bitsPerPixel);
  ih.biCompression = masks ? BI_BITFIELDS : BI_RGB;
  ih.biSizeImage = uint32_t(imageSize);
  WriteInfoHeader(p + kBmpFileHeaderSize, ih);
  if (masks) {
    uint8_t* m = p + kBmpFileHeaderSize + kBmpInfoHeaderSize;
    StoreLe32(m, kMask565Red);
    StoreLe32(m + 4, kMask565Green);
    StoreLe32(m + 8, kMask565Blue);
  }

  for (uint32_t y = 0; y < image.height; ++y) {
    const uint8_t* src = image.Row(y);
    // A positive biHeight means bottom-up, so image row 0 lands in the last file row.
    uint8_t* dst = p + offset + stride * (image.height - 1 - y);
    for (uint32_t x = 0; x < image.width; ++x, src += 4) {
      if (masks) {
        // src holds blue, green, red. Red 200, green 100, blue 50 shift down to 25, 25 and 6,
        // which pack to 0xCB26.
        StoreLe16(dst + 2 * x, uint16_t(((src[2] >> 3) << 11) | ((src[1] >> 2) << 5) | (src[0] >> 3)));
      } else {
        dst[3 * x] = src[0], dst[3 * x + 1] = src[1], dst[3 * x + 2] = src[2];
      }
    }
  }
  *out = std::move(file);
  return S_OK;
}

}  // namespace plat::imaging
