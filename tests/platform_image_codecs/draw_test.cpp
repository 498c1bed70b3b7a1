// Drawing images into device contexts: placement, scaling and alpha.
#include "imaging_fixture.h"
#include "platform/image_codecs/bitmap_image.h"

namespace imgtest {
namespace {

using plat::COLORREF;

// Tests draw onto a 16 x 16 bitmap flooded with blue, so a pixel that DrawBitmap leaves alone
// still reads back as kBackground.
class Draw : public ::testing::Test {
 protected:
  void SetUp() override {
    dc_ = plat::CreateCompatibleDC(nullptr);
    bitmap_ = plat::CreateCompatibleBitmap(dc_, 16, 16);
    // SelectObject hands back whatever was selected before; TearDown needs it.
    old_ = plat::SelectObject(dc_, bitmap_);
    Fill(kBackground);
  }
  void TearDown() override {
    // GDI wants an object deselected before it is deleted, so the old bitmap goes back in first.
    plat::SelectObject(dc_, old_);
    plat::DeleteObject(bitmap_);
    plat::DeleteDC(dc_);
  }
  void Fill(COLORREF c) {
    plat::HBRUSH brush = plat::CreateSolidBrush(c);
    const plat::RECT all{0, 0, 16, 16};
    plat::FillRect(dc_, &all, brush);
    plat::DeleteObject(brush);
  }
  // A w x h image of one colour (0x00BBGGRR) and alpha.
  static Bitmap Solid(uint32_t w, uint32_t h, COLORREF c, uint8_t alpha = 255) {
    Bitmap b;
    EXPECT_EQ(AllocateBitmap(&b, w, h), S_OK);
    // Only a fully opaque image has the flag clear; alpha 0 sets it as well.
    b.hasAlpha = alpha != 255;
    for (size_t i = 0; i < b.bgra.size(); i += 4) {
      b.bgra[i] = plat::GetBValue(c), b.bgra[i + 1] = plat::GetGValue(c), b.bgra[i + 2] = plat::GetRValue(c),
      b.bgra[i + 3] = alpha;
    }
    return b;
  }
  COLORREF At(int x, int y) { return plat::GetPixel(dc_, x, y); }

  static constexpr COLORREF kBackground = plat::RGB(0, 0, 255);
  plat::HDC dc_ = nullptr;
  plat::HBITMAP bitmap_ = nullptr;
  plat::HGDIOBJ old_ = nullptr;
};

TEST_F(Draw, NaturalSizeCopiesExactlyAndOnlyInsideTheRectangle) {
  const Bitmap b = TestPicture(4, 3);
  // Right and bottom are exclusive: 6 - 2 = 4 columns and 4 - 1 = 3 rows, the picture's own size,
  // so no scaling takes place.
  const plat::RECT dst{2, 1, 6, 4};
  ASSERT_EQ(DrawBitmap(b, dc_, &dst, nullptr), S_OK);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) {
      const uint8_t* p = b.Row(uint32_t(y)) + 4 * x;
      EXPECT_EQ(At(2 + x, 1 + y), plat::RGB(p[2], p[1], p[0])) << x << "," << y;
    }
  }
  // The probes lie just outside: one column left of the rectangle, then the exclusive right column
  // 6 and bottom row 4.
  EXPECT_EQ(At(1, 1), kBackground);
  EXPECT_EQ(At(6, 1), kBackground);
  EXPECT_EQ(At(2, 4), kBackground);
}

TEST_F(Draw, ShrinkingAveragesAndEnlargingKeepsFlatAreasFlat) {
  // A one-pixel black and white checkerboard shrunk by two is an even grey.
  Bitmap checks = Solid(8, 8, 0);
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 8; ++x)
      if ((x + y) % 2) std::fill_n(checks.Row(y) + 4 * x, 3, 255);
  const plat::RECT small{0, 0, 4, 4};
  ASSERT_EQ(DrawBitmap(checks, dc_, &small, nullptr), S_OK);
  for (int x = 0; x < 4; ++x) {
    const COLORREF c = At(x, 2);
    // Each 2 x 2 block holds two black and two white pixels, a mean of 127.5, so rounding either
    // way passes.
    EXPECT_NEAR(plat::GetRValue(c), 128, 1);
    EXPECT_EQ(plat::GetRValue(c), plat::GetBValue(c));
  }
  // This 12 x 12 target enlarges by 4 across and 6 down; the diagonal checked below meets each of
  // its rows and columns once.
  const plat::RECT large{4, 4, 16, 16};
  ASSERT_EQ(DrawBitmap(Solid(3, 2, plat::RGB(10, 200, 30)), dc_, &large, nullptr), S_OK);
  for (int i = 4; i < 16; ++i) EXPECT_EQ(At(i, i), plat::RGB(10, 200, 30));
}

TEST_F(Draw, BlendsByAlphaOverWhatIsThere) {
  const plat::RECT dst{0, 0, 2, 2};
  ASSERT_EQ(DrawBitmap(Solid(2, 2, plat::RGB(255, 0, 0), 0), dc_, &dst, nullptr), S_OK);
  EXPECT_EQ(At(0, 0), kBackground);  // fully transparent: untouched
  ASSERT_EQ(DrawBitmap(Solid(2, 2, plat::RGB(255, 0, 0), 128), dc_, &dst, nullptr), S_OK);
  const COLORREF c = At(1, 1);
  // Source colours are not premultiplied: red becomes 255 * 128 / 255 = 128 and the blue beneath
  // keeps 255 * 127 / 255 = 127.
  EXPECT_NEAR(plat::GetRValue(c), 128, 1);
  EXPECT_NEAR(plat::GetBValue(c), 127, 1);
  EXPECT_EQ(plat::GetGValue(c), 0);
}

TEST_F(Draw, RejectsBadRectanglesAndIgnoresEmptyOnes) {
  const Bitmap b = Solid(4, 4, plat::RGB(1, 2, 3));
  const plat::RECT dst{0, 0, 4, 4};
  // As source rectangles, the first reaches column 5 of a 4-wide image and the second has its left
  // edge beyond its right.
  const plat::RECT outside{2, 2, 5, 4}, inverted{3, 0, 1, 4};
  EXPECT_EQ(DrawBitmap(b, dc_, &dst, &outside), E_INVALIDARG);
  EXPECT_EQ(DrawBitmap(b, dc_, &dst, &inverted), E_INVALIDARG);
  EXPECT_EQ(DrawBitmap(b, nullptr, &dst, nullptr), E_INVALIDARG);
  const plat::RECT empty{5, 5, 5, 9}, huge{0, 0, 1 << 20, 1 << 20};
  EXPECT_EQ(DrawBitmap(b, dc_, &empty, nullptr), S_OK);
  EXPECT_EQ(DrawBitmap(b, dc_, &huge, nullptr), E_INVALIDARG);
  // Both the empty rectangle's corner and a point the huge one would cover, so the refused draw
  // painted nothing here.
  EXPECT_EQ(At(5, 5), kBackground);
}

}  // namespace
}  // namespace imgtest
