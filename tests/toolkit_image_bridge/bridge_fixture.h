// A fresh device root with "\NAND Flash\", a headless display of the
// instrument's size and the image bridge started.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/gui/display/display.h"
#include "platform/gui/windows/window.h"
#include "platform/image_codecs/bmp_format.h"
#include "platform/image_codecs/codecs.h"
#include "platform/kernel/device_root.h"
#include "tests/support/temp_device_root.h"
#include "toolkit/image_bridge/image.h"

namespace bridgetest {

using namespace plat::imaging;

class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(root_ / "fs" / "NAND Flash");
    ASSERT_TRUE(plat::OpenDisplay(800, 480, "headless"));
    ImagingStartup();
  }
  void TearDown() override {
    ImagingShutdown();
    plat::CloseDisplay();
  }

  std::filesystem::path Host(const std::string& relative) const { return root_ / "fs" / relative; }
  static std::string ReadHost(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Decodes a BMP or PNG file of the device with the platform's decoders.
  static HRESULT DecodeFile(const std::filesystem::path& p, Bitmap* out) {
    const std::string bytes = ReadHost(p);
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    return HasPngSignature(data, bytes.size()) ? DecodePng(data, bytes.size(), out)
                                               : DecodeBmp(data, bytes.size(), out);
  }

  ulmix_test::TempDeviceRoot device_{"ulmix-bridge"};
  const std::filesystem::path root_ = device_.Path();
};

// A memory DC with a w x h bitmap, released with the object.
class MemoryDc {
 public:
  MemoryDc(int32_t w, int32_t h) {
    dc_ = plat::CreateCompatibleDC(nullptr);
    bitmap_ = plat::CreateCompatibleBitmap(dc_, w, h);
    old_ = plat::SelectObject(dc_, bitmap_);
  }
  ~MemoryDc() {
    plat::SelectObject(dc_, old_);
    plat::DeleteObject(bitmap_);
    plat::DeleteDC(dc_);
  }
  plat::HDC Dc() const { return dc_; }
  void Fill(plat::RECT r, plat::COLORREF c) {
    plat::HBRUSH b = plat::CreateSolidBrush(c);
    plat::FillRect(dc_, &r, b);
    plat::DeleteObject(b);
  }

 private:
  plat::HDC dc_;
  plat::HBITMAP bitmap_;
  plat::HGDIOBJ old_;
};

}  // namespace bridgetest
