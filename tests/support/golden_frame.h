// Compares the display's frame with a reference PNG (each suite keeps its
// own beside it: tests/shell/golden/, tests/modules/golden/, tests/tools/golden/),
// with a small tolerance for anti-aliased text (glyph edges differ between
// font rasteriser versions). A failing compare writes the actual frame and a
// diff image (differing pixels red over a faded copy of the frame) to
// $TMPDIR/ulmix-golden/. ULMIX_UPDATE_GOLDEN=1 rewrites the references.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/gui/display/display.h"
#include "platform/image_codecs/codecs.h"

namespace golden {

// A channel that differs by more than this is a different pixel.
constexpr int kChannelTolerance = 48;
// Differing pixels allowed per frame (anti-aliased edges).
constexpr size_t kPixelsAllowed = 150;

struct Frame {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;  // top-down, 3 bytes per pixel
};

inline Frame Grab() {
  Frame f;
  plat::DisplayFrameLock lock;
  if (!lock.Valid()) return f;
  const plat::PixelBuffer& p = lock.Pixels();
  f.width = p.width;
  f.height = p.height;
  f.rgb.resize(size_t(f.width) * size_t(f.height) * 3);
  for (int32_t y = 0; y < f.height; ++y) {
    for (int32_t x = 0; x < f.width; ++x) {
      const uint8_t* s = p.Pixel(x, y);
      uint8_t* d = &f.rgb[(size_t(y) * size_t(f.width) + size_t(x)) * 3];
      d[0] = s[2], d[1] = s[1], d[2] = s[0];
    }
  }
  return f;
}

inline bool Load(const std::filesystem::path& path, Frame* out) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  plat::imaging::Bitmap b;
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  if (bytes.empty() || plat::imaging::DecodePng(data, bytes.size(), &b) != 0) return false;
  out->width = int32_t(b.width);
  out->height = int32_t(b.height);
  out->rgb.resize(size_t(b.width) * b.height * 3);
  for (uint32_t y = 0; y < b.height; ++y)
    for (uint32_t x = 0; x < b.width; ++x) {
      const uint8_t* s = b.Row(y) + size_t(x) * 4;
      uint8_t* d = &out->rgb[(size_t(y) * b.width + x) * 3];
      d[0] = s[2], d[1] = s[1], d[2] = s[0];
    }
  return true;
}

inline bool Save(const Frame& f, const std::filesystem::path& path) {
  plat::PixelBuffer p{nullptr, f.width, f.height, plat::Stride24(f.width), false};
  std::vector<uint8_t> bgr(size_t(p.stride) * size_t(f.height));
  p.bits = bgr.data();
  for (int32_t y = 0; y < f.height; ++y)
    for (int32_t x = 0; x < f.width; ++x) {
      const uint8_t* s = &f.rgb[(size_t(y) * size_t(f.width) + size_t(x)) * 3];
      uint8_t* d = p.Pixel(x, y);
      d[0] = s[2], d[1] = s[1], d[2] = s[0];
    }
  return plat::WritePixelsPng(p, path.string());
}

// Number of pixels that differ beyond the tolerance (SIZE_MAX when the
// sizes differ); diff, when given, receives the diff image.
inline size_t DifferingPixels(const Frame& actual, const Frame& expected, Frame* diff) {
  if (actual.width != expected.width || actual.height != expected.height) return SIZE_MAX;
  size_t n = 0;
  if (diff) *diff = actual;
  for (size_t i = 0; i + 2 < actual.rgb.size(); i += 3) {
    int worst = 0;
    for (int c = 0; c < 3; ++c)
      worst = std::max(worst, std::abs(int(actual.rgb[i + c]) - int(expected.rgb[i + c])));
    const bool differs = worst > kChannelTolerance;
    n += differs;
    if (diff) {
      uint8_t* d = &diff->rgb[i];
      if (differs)
        d[0] = 255, d[1] = 0, d[2] = 0;
      else
        for (int c = 0; c < 3; ++c) d[c] = uint8_t(192 + d[c] / 4);
    }
  }
  return n;
}

inline std::filesystem::path FailureDir() {
  const char* t = std::getenv("TMPDIR");
  return std::filesystem::path(t && *t ? t : "/tmp") / "ulmix-golden";
}

// Compares a frame with the reference dir/NAME.png; with
// ULMIX_UPDATE_GOLDEN=1 writes the frame as the reference instead.
inline ::testing::AssertionResult FrameMatchesGolden(const Frame& actual, const std::filesystem::path& dir,
                                                     const std::string& name) {
  if (actual.rgb.empty()) return ::testing::AssertionFailure() << "no display";
  const std::filesystem::path reference = dir / (name + ".png");
  if (const char* u = std::getenv("ULMIX_UPDATE_GOLDEN"); u && std::string(u) == "1") {
    std::filesystem::create_directories(reference.parent_path());
    return Save(actual, reference) ? ::testing::AssertionSuccess()
                                   : ::testing::AssertionFailure() << "cannot write " << reference;
  }
  Frame expected;
  if (!Load(reference, &expected)) return ::testing::AssertionFailure() << "no reference image " << reference;
  Frame diff;
  const size_t n = DifferingPixels(actual, expected, &diff);
  if (n <= kPixelsAllowed) return ::testing::AssertionSuccess();
  const std::filesystem::path failures = FailureDir();
  std::filesystem::create_directories(failures);
  Save(actual, failures / (name + "_actual.png"));
  if (n != SIZE_MAX) Save(diff, failures / (name + "_diff.png"));
  return ::testing::AssertionFailure()
         << name << ": "
         << (n == SIZE_MAX ? std::string("size differs") : std::to_string(n) + " pixels differ")
         << "; actual and diff in " << failures;
}

#ifdef ULMIX_SHELL_GOLDEN_DIR
// Compares the display with the reference NAME.png of the shell's screens.
inline ::testing::AssertionResult MatchesGolden(const std::string& name) {
  return FrameMatchesGolden(Grab(), ULMIX_SHELL_GOLDEN_DIR, name);
}
#endif

}  // namespace golden
