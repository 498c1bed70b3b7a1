// Images of screen contents: the region is copied into a BMP file in a
// memory stream with one block copy, then decoded like any other image.
#include <vector>

#include "platform/image_codecs/bmp_format.h"
#include "toolkit/image_bridge/image.h"
#include "toolkit/image_bridge/image_from_stream.h"
#include "toolkit/image_bridge/imaging_state.h"

using namespace plat::imaging;

namespace {

// Converts a 24-bit row into 5-6-5 words.
void PackRow565(const uint8_t* bgr, int32_t width, uint8_t* out) {
  for (int32_t x = 0; x < width; ++x, bgr += 3) {
    StoreLe16(out + 2 * x, uint16_t(((bgr[2] >> 3) << 11) | ((bgr[1] >> 2) << 5) | (bgr[0] >> 3)));
  }
}

bool WriteAll(IStream* stream, const void* data, uint32_t size) {
  uint32_t written = 0;
  return Succeeded(stream->Write(data, size, &written)) && written == size;
}

}  // namespace

IStream* CreateBmpStreamFromDc(plat::HDC hdc, int32_t x, int32_t y, int32_t width, int32_t height,
                               int32_t bitsPerPixel) {
  if (!Imaging().started) return nullptr;
  // Sizes come from the caller's parameters: refuse what no display has
  // rather than computing a header from them.
  if (width <= 0 || height <= 0 || uint32_t(width) > kMaxImageSide || uint32_t(height) > kMaxImageSide) {
    return nullptr;
  }
  const bool masks = bitsPerPixel == 16;
  const uint32_t bits = masks ? 16 : 24;
  const uint64_t imageSize = BmpStride(uint64_t(width), bits) * uint64_t(height);
  const uint32_t offset = kBmpFileHeaderSize + kBmpInfoHeaderSize + (masks ? kBmpMasksSize : 0);

  plat::BITMAPINFO info;
  plat::BITMAPINFOHEADER& ih = info.bmiHeader;
  ih.biSize = kBmpInfoHeaderSize;
  ih.biWidth = width;
  ih.biHeight = height;  // bottom-up, as BMP files store rows
  ih.biPlanes = 1;
  ih.biBitCount = uint16_t(bits);
  ih.biCompression = masks ? plat::BI_BITFIELDS : plat::BI_RGB;
  ih.biSizeImage = uint32_t(imageSize);

  // The platform's sections hold 24 bits; a 16-bit file is packed from one.
  plat::BITMAPINFO sectionInfo = info;
  sectionInfo.bmiHeader.biBitCount = 24;
  sectionInfo.bmiHeader.biCompression = plat::BI_RGB;
  sectionInfo.bmiHeader.biSizeImage = uint32_t(plat::Stride24(width)) * uint32_t(height);

  plat::HDC mem = plat::CreateCompatibleDC(hdc);
  if (!mem) return nullptr;
  void* pixels = nullptr;
  plat::HBITMAP section =
      plat::CreateDIBSection(mem, &sectionInfo, plat::DIB_RGB_COLORS, &pixels, nullptr, 0);
  if (!section) {
    plat::DeleteDC(mem);
    return nullptr;
  }
  plat::HGDIOBJ old = plat::SelectObject(mem, section);
  // A copy that failed would save a black picture as if it were the screen.
  bool ok = plat::BitBlt(mem, 0, 0, width, height, hdc, x, y, plat::SRCCOPY);

  IStream* stream = nullptr;
  HGLOBAL memory = ok ? GlobalAlloc(GMEM_MOVEABLE, size_t(imageSize) + offset) : nullptr;
  // Without a stream there is nothing to write or return.
  if (memory && Failed(CreateStreamOnHGlobal(memory, true, &stream))) GlobalFree(memory);
  if (stream) {
    BITMAPFILEHEADER fh;
    fh.bfSize = uint32_t(offset + imageSize);
    fh.bfOffBits = offset;
    uint8_t headers[kBmpFileHeaderSize + kBmpInfoHeaderSize + kBmpMasksSize];
    WriteFileHeader(headers, fh);
    WriteInfoHeader(headers + kBmpFileHeaderSize, ih);
    if (masks) {
      StoreLe32(headers + 54, kMask565Red);
      StoreLe32(headers + 58, kMask565Green);
      StoreLe32(headers + 62, kMask565Blue);
    }
    ok = WriteAll(stream, headers, offset);
    if (ok && !masks) {
      ok = WriteAll(stream, pixels, uint32_t(imageSize));  // section rows are BMP rows
    } else if (ok) {
      std::vector<uint8_t> row(size_t(BmpStride(uint64_t(width), 16)), 0);
      const auto* src = static_cast<const uint8_t*>(pixels);
      for (int32_t r = 0; ok && r < height; ++r) {
        PackRow565(src + size_t(r) * size_t(plat::Stride24(width)), width, row.data());
        ok = WriteAll(stream, row.data(), uint32_t(row.size()));
      }
    }
    if (!ok) SafeRelease(stream);
  }
  plat::SelectObject(mem, old);
  plat::DeleteObject(section);
  plat::DeleteDC(mem);
  return stream;
}

CImage* CreateImageFromDc(plat::HDC hdc, int32_t width, int32_t height) {
  return ImageFromStream(CreateBmpStreamFromDc(hdc, 0, 0, width, height, 24));
}
