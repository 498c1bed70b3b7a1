// Drawing into memory bitmaps: DIB layout, fills, the line end-point rule,
// block and stretch copies, and text measuring with fonts of given heights.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/gui/drawing/gdi.h"

using namespace plat;

namespace {

struct Canvas {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp;
  HGDIOBJ old;
  Canvas(int32_t w, int32_t h) : bmp(CreateCompatibleBitmap(dc, w, h)), old(SelectObject(dc, bmp)) {}
  ~Canvas() {
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
};

TEST(Drawing, DibSectionIsBottomUpBgrWithPaddedRows) {
  BITMAPINFO bi;
  bi.bmiHeader.biWidth = 3;
  bi.bmiHeader.biHeight = 2;
  bi.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(dib, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, dib);
  SetPixel(dc, 0, 0, RGB(0x11, 0x22, 0x33));  // top-left of the picture
  SetPixel(dc, 2, 1, RGB(0x44, 0x55, 0x66));  // bottom-right
  const uint8_t* p = static_cast<const uint8_t*>(bits);
  // Row 0 in memory is the bottom row; stride 12 (9 bytes padded).
  EXPECT_EQ(p[6], 0x66);
  EXPECT_EQ(p[7], 0x55);
  EXPECT_EQ(p[8], 0x44);
  EXPECT_EQ(p[12], 0x33);
  EXPECT_EQ(p[13], 0x22);
  EXPECT_EQ(p[14], 0x11);
  EXPECT_FALSE(DeleteObject(dib));  // still selected
  SelectObject(dc, old);
  EXPECT_TRUE(DeleteObject(dib));
  DeleteDC(dc);
  bi.bmiHeader.biBitCount = 32;
  EXPECT_EQ(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
}

TEST(Drawing, LinesLeaveOutTheEndPointAndClosedPolylinesEachCornerOnce) {
  Canvas c(10, 10);
  HPEN pen = CreatePen(PS_SOLID, 1, 0x0000FF);
  HGDIOBJ old = SelectObject(c.dc, pen);
  MoveToEx(c.dc, 0, 0, nullptr);
  LineTo(c.dc, 5, 0);
  for (int x = 0; x < 5; ++x) EXPECT_EQ(GetPixel(c.dc, x, 0), 0x0000FFu) << x;
  EXPECT_EQ(GetPixel(c.dc, 5, 0), 0u);
  const POINT box[5] = {{1, 2}, {6, 2}, {6, 7}, {1, 7}, {1, 2}};
  Polyline(c.dc, box, 5);
  int count = 0;
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 10; ++x) count += y > 0 && GetPixel(c.dc, x, y) == 0x0000FFu;
  }
  EXPECT_EQ(count, 20);  // a 6 x 6 outline
  SelectObject(c.dc, old);
  DeleteObject(pen);
}

TEST(Drawing, FillAndCopiesClipToTheBitmap) {
  Canvas src(4, 4), dst(8, 8);
  HBRUSH red = CreateSolidBrush(0x0000FF);
  RECT r{-5, -5, 2, 2};
  FillRect(src.dc, &r, red);
  EXPECT_EQ(GetPixel(src.dc, 1, 1), 0x0000FFu);
  EXPECT_EQ(GetPixel(src.dc, 2, 2), 0u);
  ASSERT_TRUE(StretchBlt(dst.dc, 0, 0, 8, 8, src.dc, 0, 0, 4, 4, SRCCOPY));
  EXPECT_EQ(GetPixel(dst.dc, 3, 3), 0x0000FFu);
  EXPECT_EQ(GetPixel(dst.dc, 4, 4), 0u);
  ASSERT_TRUE(BitBlt(dst.dc, 6, 6, 4, 4, src.dc, 0, 0, SRCCOPY));  // partly outside
  EXPECT_EQ(GetPixel(dst.dc, 7, 7), 0x0000FFu);
  EXPECT_EQ(GetPixel(dst.dc, 8, 8), CLR_INVALID);
  DeleteObject(red);
}

TEST(Drawing, FontsMatchTheirCharacterHeightAndTextIsPlacedByFlags) {
  Canvas c(200, 60);
  LOGFONT lf;
  lf.lfHeight = -15;
  lf.lfWeight = FW_NORMAL;
  CopyBounded(lf.lfFaceName, LF_FACESIZE, u"Arial");
  HFONT f = CreateFontIndirect(&lf);
  ASSERT_NE(f, nullptr);
  SelectObject(c.dc, f);
  TEXTMETRIC tm;
  ASSERT_TRUE(GetTextMetrics(c.dc, &tm));
  EXPECT_EQ(tm.tmHeight, 17);  // Arial at 15 px: ascent 14, descent 3
  EXPECT_EQ(tm.tmAscent, 14);
  RECT m{0, 0, 1, 1};
  const int32_t h = DrawText(c.dc, u"one\ntwo lines", -1, &m, DT_CALCRECT | DT_NOPREFIX);
  EXPECT_EQ(h, 2 * tm.tmHeight);
  EXPECT_EQ(m.bottom, 2 * tm.tmHeight);
  SIZE s;
  GetTextExtentPoint32(c.dc, u"two lines", 9, &s);
  EXPECT_EQ(m.right, s.cx);
  // Prefix: "&&" measures like one '&', a single '&' is not shown.
  RECT p1{0, 0, 1, 1}, p2{0, 0, 1, 1};
  DrawText(c.dc, u"a&&b", -1, &p1, DT_CALCRECT | DT_SINGLELINE);
  DrawText(c.dc, u"a&b", -1, &p2, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  EXPECT_EQ(p1.right, p2.right);

  // Ink of "W" right-aligned ends near the right edge; centred lies mid-way.
  auto inkSpan = [&](uint32_t flags) {
    HBRUSH white = CreateSolidBrush(0xFFFFFF);
    RECT all{0, 0, 200, 60};
    FillRect(c.dc, &all, white);
    DeleteObject(white);
    SetBkMode(c.dc, TRANSPARENT);
    RECT r{0, 0, 200, 60};
    DrawText(c.dc, u"W", -1, &r, flags | DT_SINGLELINE);
    int lo = 999, hi = -1, top = 999;
    for (int y = 0; y < 60; ++y) {
      for (int x = 0; x < 200; ++x) {
        if (GetPixel(c.dc, x, y) != 0xFFFFFFu) {
          lo = std::min(lo, x);
          hi = std::max(hi, x);
          top = std::min(top, y);
        }
      }
    }
    return std::array<int, 3>{lo, hi, top};
  };
  auto left = inkSpan(DT_LEFT);
  auto right = inkSpan(DT_RIGHT);
  auto centre = inkSpan(DT_CENTER | DT_VCENTER);
  auto bottom = inkSpan(DT_BOTTOM);
  EXPECT_LE(left[0], 1);
  EXPECT_GE(right[1], 196);
  EXPECT_NEAR((centre[0] + centre[1]) / 2.0, 100, 2);
  EXPECT_NEAR(centre[2], (60 - 17) / 2 + 3, 2);  // cap height starts ~3 px below the cell top
  EXPECT_NEAR(bottom[2], 60 - 17 + 3, 2);
  SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(f);
}

// The edges of glyphs mix the text colour into whatever lies beneath, pixel
// by pixel and channel by channel: (fg * a + bg * (255 - a) + 127) / 255.
// The coverage a is read back from white text drawn over black (where the
// formula gives a itself); the text is then drawn in a colour over a plain
// part and a part where every pixel differs, clipped in the middle of a glyph.
TEST(Drawing, TextEdgesMixTheColourIntoTheBackgroundAndStopAtTheClip) {
  constexpr int32_t kW = 90, kH = 24;
  Canvas c(kW, kH);
  LOGFONT lf;
  lf.lfHeight = -15;
  CopyBounded(lf.lfFaceName, LF_FACESIZE, u"Arial");
  HFONT f = CreateFontIndirect(&lf);
  ASSERT_NE(f, nullptr);
  SelectObject(c.dc, f);
  SetBkMode(c.dc, TRANSPARENT);
  const WChar* text = u"W g x @";  // glyphs apart, so no pixel is covered twice
  auto fill = [&](COLORREF colour) {
    HBRUSH b = CreateSolidBrush(colour);
    RECT all{0, 0, kW, kH};
    FillRect(c.dc, &all, b);
    DeleteObject(b);
  };
  fill(0x000000);
  SetTextColor(c.dc, 0xFFFFFF);
  RECT r{2, 2, kW, kH};
  DrawText(c.dc, text, -1, &r, DT_SINGLELINE | DT_NOPREFIX);
  std::vector<int32_t> coverage(size_t(kW) * kH);
  int partial = 0, inkRight = 0;
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) {
      const COLORREF p = GetPixel(c.dc, x, y);
      ASSERT_TRUE(GetRValue(p) == GetGValue(p) && GetGValue(p) == GetBValue(p)) << x << "," << y;
      coverage[size_t(y) * kW + size_t(x)] = GetRValue(p);
      partial += GetRValue(p) > 0 && GetRValue(p) < 255;
      if (GetRValue(p) > 0) inkRight = std::max(inkRight, x);
    }
  ASSERT_GT(partial, 50);  // anti-aliased text, so the mix is exercised

  // Left half plain, right half a different colour at every pixel.
  auto background = [](int32_t x, int32_t y) -> COLORREF {
    if (x < kW / 2) return 0x4080C0;
    return RGB(uint8_t(x * 7 + y * 3), uint8_t(255 - x * 5), uint8_t(y * 11 + x));
  };
  fill(0x4080C0);
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = kW / 2; x < kW; ++x) SetPixel(c.dc, x, y, background(x, y));
  const COLORREF fg = RGB(0x20, 0xF0, 0x7B);
  SetTextColor(c.dc, fg);
  const int32_t clipRight = inkRight - 3;  // through the "@"
  RECT clipped{2, 2, clipRight, kH};
  DrawText(c.dc, text, -1, &clipped, DT_SINGLELINE | DT_NOPREFIX);
  auto mix = [](int32_t f, int32_t b, int32_t a) { return (f * a + b * (255 - a) + 127) / 255; };
  int cut = 0;
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) {
      const COLORREF bg = background(x, y);
      int32_t a = coverage[size_t(y) * kW + size_t(x)];
      if (x >= clipRight) {
        cut += a > 0;
        a = 0;
      }
      const COLORREF want = RGB(mix(GetRValue(fg), GetRValue(bg), a), mix(GetGValue(fg), GetGValue(bg), a),
                                mix(GetBValue(fg), GetBValue(bg), a));
      ASSERT_EQ(GetPixel(c.dc, x, y), want) << "at " << x << "," << y << " coverage " << a;
    }
  EXPECT_GT(cut, 0);  // the clip did cut ink off
  SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(f);
}

}  // namespace
