// The public PNG conformance suite (pngsuite/, with its licence): every valid
// file decodes within one level of an independent decoder's pixels
// (pngsuite/reference.rgba, made by pngsuite/make_reference.py), every
// corrupt one (x*.png) is refused. Decoding goes through the factory, as the
// system's own callers do.
#include <algorithm>
#include <cstring>
#include <map>

#include "imaging_fixture.h"

namespace imgtest {
namespace {

struct Reference {
  uint32_t width = 0, height = 0;
  std::string rgba;
};

// Each record is a 16-byte name padded with NULs, width and height as little-endian 32-bit
// numbers, then four bytes per pixel. A 32 x 32 picture takes 24 + 4096 = 4120 bytes.
std::map<std::string, Reference> LoadReferences(const std::string& all) {
  std::map<std::string, Reference> refs;
  for (size_t at = 0; at + 24 <= all.size();) {
    const auto* p = reinterpret_cast<const uint8_t*>(all.data() + at);
    // A name that fills all 16 bytes has no NUL, so the search is bounded.
    const std::string name(all.data() + at, strnlen(all.data() + at, 16));
    Reference r;
    r.width = plat::LoadLe32(p + 16);
    r.height = plat::LoadLe32(p + 20);
    r.rgba = all.substr(at + 24, size_t(r.width) * r.height * 4);
    // Has to come before the move below, which takes the pixel string out of r.
    at += 24 + r.rgba.size();
    refs[name] = std::move(r);
  }
  return refs;
}

class PngSuite : public ImagingTest {};

TEST_F(PngSuite, ValidFilesMatchAnIndependentDecoder) {
  const std::map<std::string, Reference> refs =
      LoadReferences(ReadHost(std::filesystem::path(ULMIX_PNGSUITE_DIR) / "reference.rgba"));
  // A missing file reads as an empty string and gives no references; without this check the loop
  // would pass having compared nothing.
  ASSERT_GE(refs.size(), 160u) << "reference.rgba is missing or cut";
  int compared = 0;
  for (const auto& [name, ref] : refs) {
    SCOPED_TRACE(name);
    Bitmap b;
    ASSERT_EQ(DecodeBytes(ReadHost(std::filesystem::path(ULMIX_PNGSUITE_DIR) / name), &b), S_OK);
    ASSERT_EQ(b.width, ref.width);
    ASSERT_EQ(b.height, ref.height);
    int worst = 0, worstAt = -1;
    bool translucent = false;
    for (size_t i = 0; i < size_t(ref.width) * ref.height; ++i) {
      const auto* want = reinterpret_cast<const uint8_t*>(ref.rgba.data()) + 4 * i;  // RGBA
      const uint8_t* got = b.bgra.data() + 4 * i;                                    // BGRA
      const int d = std::max({std::abs(got[2] - want[0]), std::abs(got[1] - want[1]),
                              std::abs(got[0] - want[2]), std::abs(got[3] - want[3])});
      // The strict comparison keeps the first of equally bad pixels for the message. Index 70 in a
      // 32-wide picture is reported as 6,2.
      if (d > worst) worst = d, worstAt = int(i);
      translucent = translucent || want[3] != 255;
    }
    EXPECT_LE(worst, 1) << "at pixel " << worstAt % int(ref.width) << "," << worstAt / int(ref.width);
    // Checked one way only: an image may set hasAlpha although all its pixels are opaque.
    if (translucent) EXPECT_TRUE(b.hasAlpha);
    ++compared;
  }
  EXPECT_EQ(compared, int(refs.size()));
}

TEST_F(PngSuite, CorruptFilesAreRefused) {
  int refused = 0;
  for (const auto& e : std::filesystem::directory_iterator(ULMIX_PNGSUITE_DIR)) {
    const std::string name = e.path().filename().string();
    if (name[0] != 'x' || e.path().extension() != ".png") continue;
    SCOPED_TRACE(name);
    Bitmap b;
    const HRESULT hr = DecodeBytes(ReadHost(e.path()), &b);
    // Either status will do: the data may not be recognised as an image, or may be found damaged
    // later.
    EXPECT_TRUE(hr == E_IMAGE_CORRUPT || hr == E_IMAGE_FORMAT) << std::hex << hr;
    EXPECT_TRUE(b.bgra.empty());
    ++refused;
  }
  // An exact count, so a missing or skipped file fails the test.
  EXPECT_EQ(refused, 14);
}

}  // namespace
}  // namespace imgtest
