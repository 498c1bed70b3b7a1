// Scaled fonts, key translation and the gradient fill.
#include <gtest/gtest.h>

#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/gradient.h"
#include "toolkit/key_translation.h"
#include "toolkit/scaled_font.h"

using namespace plat;

namespace {

// Checks the font, key and gradient helpers against expected values. The font, key and geometry
// tests run tables of inputs through one call each and need no window. The pixel tests build on
// ToolkitTest: they draw through a device context of host_, release it and read the display back
// with Px.
TEST(ScaledFont, PointSizesGiveTheInstrumentsPixelHeights) {
  const struct {
    float points;
    int32_t height;
  } cases[] = {{8.0f, -15}, {8.5f, -16}, {9.0f, -17}, {10.0f, -18}, {11.0f, -20}, {7.0f, -13}};
  for (const auto& c : cases) {
    HFONT f = CreateScaledFont(u"Arial", c.points, 700);
    ASSERT_NE(f, nullptr);
    LOGFONT lf;
    ASSERT_TRUE(GetFontDescription(f, &lf));
    EXPECT_EQ(lf.lfHeight, c.height) << c.points;
    EXPECT_EQ(lf.lfWeight, 700);
    EXPECT_EQ(lf.lfCharSet, 1);
    EXPECT_EQ(lf.lfWidth, 0);
    EXPECT_EQ(WString(lf.lfFaceName), u"Arial");
    DeleteObject(f);
  }
}

// Several codes may share one key: 0x31 (digit row) and 0x61 (number pad) both give 19. Codes
// without a key, such as 0x26 and 0x41, give 33.
TEST(KeyTranslation, MapsEveryInstrumentKey) {
  const struct {
    uint32_t vk;
    int32_t key;
  } cases[] = {{0x70, 0},  {0x7B, 11}, {0x20, 12}, {0x0D, 13}, {0x1B, 14}, {0x08, 15}, {0x09, 16},
               {0x25, 17}, {0x27, 18}, {0x31, 19}, {0x39, 27}, {0x61, 19}, {0x69, 27}, {0x30, 28},
               {0x60, 28}, {0x12, 29}, {0x6E, 29}, {0x7E, 30}, {0x7F, 31}, {0x83, 32}, {0x26, 33},
               {0x28, 33}, {0x7C, 33}, {0x41, 33}, {0xDF, 33}};
  for (const auto& c : cases) EXPECT_EQ(TranslateVirtualKey(c.vk), c.key) << std::hex << c.vk;
}

// The line count is the side walked plus the size of the shift. A 40 x 40 square gives 40 + 40 =
// 80 at 45 and 40 + 38 = 78 at 46. Without a shift it is the width (100) at 0 and the height (20)
// at 90.
TEST(Gradient, GeometryFollowsTheAngle) {
  const struct {
    RECT r;
    int32_t angle;
    bool steep;
    int32_t lines;
  } cases[] = {
      {{0, 0, 100, 20}, 0, false, 100}, {{0, 0, 40, 40}, 45, false, 80},  // tan just above 1: shift 40
      {{0, 0, 40, 40}, 46, true, 78},    // a = 44: shift trunc(40 * 0.9657) = 38
      {{0, 0, 40, 40}, -45, false, 80},  // tan just below -1: shift -40
      {{0, 0, 100, 20}, 90, true, 20},
  };
  for (const auto& c : cases) {
    sGRADIENT_GEOMETRY g = GradientGeometry(c.r, c.angle);
    EXPECT_EQ(g.steep, c.steep) << c.angle;
    EXPECT_EQ(g.lines, c.lines) << c.angle;
  }
}

class GradientPixels : public ToolkitTest {};

TEST_F(GradientPixels, SolidPartThenARampToTheEndColour) {
  HDC dc = GetDC(host_);
  const RECT r{0, 0, 100, 20};
  FillGradient(host_, dc, r, 0x000000, 0xFFFFFF, 0, 87);
  ReleaseDC(host_, dc);
  for (int x = 0; x < 87; ++x) EXPECT_EQ(Px(x, 10), 0x000000u) << x;
  // The ramp has only columns 87 to 99 to cross the whole range, so neighbours must differ from
  // its first column on.
  EXPECT_NE(Px(87, 10), Px(88, 10));
  const COLORREF last = Px(99, 19);
  EXPECT_GE(GetRValue(last), 0xE0);   // close to the end colour
  EXPECT_EQ(Px(99, 0), last);         // vertical lines: one colour per column
  EXPECT_EQ(Px(100, 10), 0xFFFFFFu);  // nothing outside the rectangle
}

TEST_F(GradientPixels, NinetyDegreesRunsTopToBottom) {
  HDC dc = GetDC(host_);
  // A COLORREF holds red in its low byte, so this runs from red at row 10 to blue at row 29.
  FillGradient(host_, dc, RECT{10, 10, 60, 30}, 0x0000FF, 0xFF0000, 90, 0);
  ReleaseDC(host_, dc);
  EXPECT_EQ(Px(10, 10), 0x0000FFu);
  EXPECT_EQ(Px(59, 10), 0x0000FFu);  // rows are uniform
  EXPECT_GT(GetBValue(Px(30, 29)), 0xE0);
  EXPECT_LT(GetRValue(Px(30, 29)), 0x20);
}

}  // namespace
