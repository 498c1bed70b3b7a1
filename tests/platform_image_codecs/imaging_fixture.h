// Shared helpers of the imaging tests: test pictures, a fresh device root
// with the library initialised, hand-made BMP headers and an independent
// JPEG decoder (djpeg from libjpeg-turbo-progs).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/fs/fs.h"
#include "platform/image_codecs/bitmap.h"
#include "platform/image_codecs/bmp_format.h"
#include "platform/image_codecs/imaging.h"
#include "tests/support/temp_device_root.h"

namespace imgtest {

using namespace plat::imaging;

// A picture with smooth gradients and a few hard edges, so that both exact
// and lossy round trips have something to get wrong.
inline Bitmap TestPicture(uint32_t w, uint32_t h, bool alpha = false) {
  Bitmap b;
  EXPECT_EQ(AllocateBitmap(&b, w, h), S_OK);
  b.hasAlpha = alpha;
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = b.Row(y) + 4 * x;
      p[0] = uint8_t(x * 255 / (w > 1 ? w - 1 : 1));              // blue ramp
      p[1] = uint8_t(y * 255 / (h > 1 ? h - 1 : 1));              // green ramp
      p[2] = (x / 8 + y / 8) % 2 ? 200 : 40;                      // red checks
      p[3] = alpha ? uint8_t((x + y) * 255 / (w + h - 2)) : 255;  // alpha ramp
    }
  }
  return b;
}

inline int MaxChannelDifference(const Bitmap& a, const Bitmap& b, bool withAlpha = true) {
  if (a.width != b.width || a.height != b.height) return 1000;
  int worst = 0;
  for (size_t i = 0; i < a.bgra.size(); ++i) {
    if (!withAlpha && i % 4 == 3) continue;
    worst = std::max(worst, std::abs(int(a.bgra[i]) - int(b.bgra[i])));
  }
  return worst;
}

inline double MeanChannelDifference(const Bitmap& a, const Bitmap& b) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = 0; i < a.bgra.size(); ++i) {
    if (i % 4 == 3) continue;
    sum += std::abs(int(a.bgra[i]) - int(b.bgra[i]));
    ++n;
  }
  return n ? sum / double(n) : 0;
}

// A fresh device root with "\NAND Flash\" and the library initialised.
class ImagingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(root_ / "fs" / "NAND Flash");
    ASSERT_TRUE(Succeeded(Initialize()));
    ASSERT_EQ(CreateImagingFactory(&factory_), S_OK);
  }
  void TearDown() override {
    SafeRelease(factory_);
    Uninitialize();
  }

  std::filesystem::path Host(const std::string& relative) const { return root_ / "fs" / relative; }

  static std::string ReadHost(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Decodes bytes through the factory into *out; returns the status.
  HRESULT DecodeBytes(const std::string& bytes, Bitmap* out) {
    IImage* image = nullptr;
    HRESULT hr = factory_->CreateImageFromBuffer(bytes.data(), bytes.size(), &image);
    if (Failed(hr)) return hr;
    hr = PixelsOf(image, out);
    image->Release();
    return hr;
  }

  // The pixels of an image, taken through a sink like any encoder.
  static HRESULT PixelsOf(IImage* image, Bitmap* out);

  // Encodes through the factory's encoder into memory.
  HRESULT EncodeToMemory(const Guid& encoder, const Bitmap& picture, std::string* out,
                         const EncoderParameters* params = nullptr);

  ulmix_test::TempDeviceRoot device_{"ulmix-img"};
  const std::filesystem::path root_ = device_.Path();
  IImagingFactory* factory_ = nullptr;
};

// Runs djpeg on a JPEG file and reads its PPM output; false when it fails.
inline bool DecodeWithDjpeg(const std::filesystem::path& jpeg, Bitmap* out) {
  const std::filesystem::path ppm = jpeg.string() + ".ppm";
  const std::string cmd = "djpeg -pnm -outfile '" + ppm.string() + "' '" + jpeg.string() + "' 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) return false;
  std::ifstream in(ppm, std::ios::binary);
  std::string magic;
  uint32_t w = 0, h = 0, maxval = 0;
  in >> magic >> w >> h >> maxval;
  in.get();
  if (magic != "P6" || maxval != 255 || Failed(AllocateBitmap(out, w, h))) return false;
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      char rgb[3];
      if (!in.read(rgb, 3)) return false;
      uint8_t* p = out->Row(y) + 4 * x;
      p[0] = uint8_t(rgb[2]), p[1] = uint8_t(rgb[1]), p[2] = uint8_t(rgb[0]), p[3] = 255;
    }
  }
  return true;
}

}  // namespace imgtest
