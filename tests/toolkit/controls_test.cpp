// Controls: softkey bar geometry and clicks, label repaint rules and text
// placement, the progress bar fill, help line timer and the table layout.
#include <vector>

#include "platform/kernel/clock.h"
#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/help_line.h"
#include "toolkit/key_translation.h"
#include "toolkit/label.h"
#include "toolkit/progress_bar.h"
#include "toolkit/scaled_font.h"
#include "toolkit/softkey_bar.h"
#include "toolkit/table_panel.h"

using namespace plat;

namespace {

class Controls : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    font_ = CreateScaledFont(u"Arial", 8.5f, 400);
  }
  void TearDown() override {
    DeleteObject(font_);
    ToolkitTest::TearDown();
  }
  HFONT font_ = nullptr;
};

TEST_F(Controls, BarsLayOutButtonsOverlappingByOnePixel) {
  CSoftkeyBar bar(714, 0, 86, 480, 6, 1);
  bar.Create(host_);
  for (int i = 0; i < 6; ++i) {
    const RECT r = WindowRectOf(bar.GetButton(i)->GetHwnd());
    EXPECT_EQ(r, (RECT{714, 80 * i, 800, 80 * i + (i == 5 ? 80 : 81)})) << i;
  }
  CSoftkeyBar bottom(0, 436, 714, 44, 6, 3);
  bottom.Create(host_);
  EXPECT_EQ(WindowRectOf(bottom.GetButton(0)->GetHwnd()), (RECT{0, 436, 120, 480}));
  // Across, every button is step + 1 wide, the last one too (the bar's
  // window clips its last column).
  EXPECT_EQ(WindowRectOf(bottom.GetButton(5)->GetHwnd()), (RECT{595, 436, 715, 480}));
  EXPECT_EQ(bar.GetButton(6), nullptr);
  bar.SetButtonText(6, u"ignored");  // outside the bar: nothing happens
}

TEST_F(Controls, ButtonFaceHasHighlightShadowAndFace) {
  CSoftkeyBar bar(714, 0, 86, 480, 6, 1);
  bar.SetButtonColours(0xAAAAAA, 0xFFFFFF, 0x000000, 0xB2B2B2);
  bar.Create(host_);
  Pump();
  // Button 1 starts at y 80 (drawn over the last row of button 0).
  const int y = 80;
  EXPECT_EQ(Px(714, y + 40), 0xAAAAAAu);       // one-pixel outer margin
  EXPECT_EQ(Px(715, y + 40), 0xFFFFFFu);       // highlight on the left
  EXPECT_EQ(Px(750, y + 1), 0xFFFFFFu);        // and on top
  EXPECT_EQ(Px(714 + 84, y + 40), 0x000000u);  // shadow on the right
  EXPECT_EQ(Px(750, y + 79), 0x000000u);       // and at the bottom
  EXPECT_EQ(Px(750, y + 40), 0xB2B2B2u);       // face
}

TEST_F(Controls, ClickOnAButtonReachesTheBarListenerLikeItsFunctionKey) {
  std::vector<int32_t> clicks;
  CSoftkeyBar bar(0, 436, 714, 44, 6, 3);
  bar.SetListener(new CMemberCallback([&](const sCALLBACK_ARGS& a, uint32_t message) {
                    EXPECT_EQ(a.sender, &bar);
                    EXPECT_EQ(message, WM_LBUTTONDOWN);
                    clicks.push_back(a.index);
                  }),
                  true);
  bar.Create(host_);
  Pump();
  ASSERT_TRUE(PostPointerEvent(WM_LBUTTONDOWN, POINT{2 * 119 + 50, 450}));
  Pump();
  EXPECT_EQ(clicks, std::vector<int32_t>{2});
  EXPECT_EQ(TranslateVirtualKey(0x72), 2);  // F3 is the same softkey index
}

TEST_F(Controls, SetTextRepaintsOnlyOnChange) {
  CLabel label(u"same", 10, 10, 100, 20, false);
  label.SetFont(font_);
  label.Create(host_);
  Pump();
  const uint64_t before = GetPaintMessageCount();
  label.SetText(u"same");
  label.SetText(WString(u"same"));
  label.SetImageMode(0);
  Pump();
  EXPECT_EQ(GetPaintMessageCount(), before);
  label.SetText(u"other");
  EXPECT_GT(GetPaintMessageCount(), before);
}

// Rows of the host that contain text ink (non-background) within a label.
std::pair<int, int> InkRows(int x0, int y0, int x1, int y1, COLORREF bg) {
  int top = -1, bottom = -1;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      if (GetDisplayPixel(x, y) != bg) {
        if (top < 0) top = y;
        bottom = y;
        break;
      }
    }
  }
  return {top, bottom};
}

TEST_F(Controls, MultiLineTextIsCentredVerticallyByMeasuring) {
  CLabel label(u"ONE\nTWO", 0, 100, 200, 100, false);
  label.SetFont(font_);
  label.SetTextFormat(DT_CENTER | DT_VCENTER);
  label.Create(host_);
  Pump();
  auto [top, bottom] = InkRows(0, 100, 200, 200, 0xFFFFFF);
  ASSERT_GE(top, 0);
  // Two lines of 17 px: measured bottom 34, so the text starts at 50 - 17;
  // capitals begin about 3 px below the line's top.
  EXPECT_NEAR(top - 100, 33 + 3, 1);
  EXPECT_NEAR((top + bottom) / 2.0 - 100, 50, 3);
  label.SetTextFormat(DT_BOTTOM);
  auto [top2, bottom2] = InkRows(0, 100, 200, 200, 0xFFFFFF);
  EXPECT_NEAR(bottom2 - 100, 100 - 5, 3);
  EXPECT_GT(top2, top);
}

TEST_F(Controls, ProgressBarFillsFromNothingToTheFrame) {
  CProgressBar bar(100, 300, 80, 15, u"");
  bar.SetFont(font_);
  bar.SetBarColour(0xFF0000);
  bar.Create(host_);
  Pump();
  const int cw = bar.GetCaptionWidth();
  ASSERT_GT(cw, 0);
  const int x0 = 100 + cw + 1, x1 = 100 + 80 - 2, y0 = 301, y1 = 300 + 15 - 2;
  EXPECT_EQ(Px(x0, y0), 0x000000u);  // frame corner
  EXPECT_EQ(Px(x1, y1), 0x000000u);
  auto blue = [&] {
    int n = 0, lo = 9999, hi = -1;
    for (int x = 100; x < 180; ++x) {
      if (Px(x, y0 + 4) == 0xFF0000u) {
        ++n;
        lo = std::min(lo, x);
        hi = std::max(hi, x);
      }
    }
    return std::array<int, 3>{n, lo, hi};
  };
  EXPECT_EQ(blue()[0], 0);  // 0 %: a zero-width fill
  bar.SetPercent(100);
  auto full = blue();
  EXPECT_EQ(full[1], x0 + 3);
  EXPECT_EQ(full[2], x1 - 3);  // right edge x1 - 2 is exclusive
  bar.SetPercent(250);
  EXPECT_EQ(bar.GetPercent(), 100);
}

TEST_F(Controls, HelpLineFallsBackToItsPermanentTextOnTimer) {
  VirtualClock clock(0);
  ScopedClock use(clock);
  CHelpLine help(0, 354, 714, 22);
  help.Create(host_);
  help.SetPermanentText(u"permanent");
  EXPECT_EQ(help.GetText(), u"permanent");
  help.ShowTemporaryMessage(u"temporary", 1000);
  EXPECT_EQ(help.GetText(), u"temporary");
  MSG m;
  while (WaitMessageFor(&m, 2000)) {
    DispatchMessage(&m);
    if (m.message == WM_TIMER) break;
  }
  EXPECT_EQ(help.GetText(), u"permanent");
  EXPECT_EQ(help.timerState, CHelpLine::kNoEntry);
}

TEST_F(Controls, TableLaysOutCellsAndUnderlinesTheSelectedRow) {
  CTablePanel table(0, 0, 714, 40, 4, 2);
  table.SetBackgroundColourQuiet(0xCCCCCC);
  table.SetAlternateColour(0xE5E5E5);
  table.SetGridColour(0xAAAAAA);
  CLabel name(u"A", 0, 0, 60, 16, false), value(u"1", 0, 0, 40, 16, false), second(u"B", 0, 0, 60, 16, false);
  table.SetCell(1, 0, 0, &name);
  table.SetCell(1, 0, 1, &value);
  table.SetCell(0, 1, 0, &second);
  table.Create(host_);
  table.Show();
  name.Create(table.GetHwnd());
  value.Create(table.GetHwnd());
  second.Create(table.GetHwnd());
  table.SetTextColour(0x0000FF);
  table.Layout(true, false);
  Pump();
  // 714 / 4 = 178 per column, remainder 2 for the last one.
  EXPECT_EQ(name.GetX(), 178 + 2);
  EXPECT_EQ(value.GetX(), 2 * 178 - 2 - 40);
  EXPECT_EQ(second.GetY(), 2);  // column 0 has no row 0: its row 1 starts at the top
  EXPECT_EQ(name.GetBackgroundColour(), 0xE5E5E5u);
  EXPECT_EQ(second.GetBackgroundColour(), 0xCCCCCCu);
  EXPECT_EQ(Px(100, 30), 0xCCCCCCu);
  EXPECT_EQ(Px(300, 30), 0xE5E5E5u);
  EXPECT_EQ(Px(177, 30), 0xAAAAAAu);  // grid line at the column's right - 1
  EXPECT_EQ(Px(713, 30), 0xE5E5E5u);  // no line after the last column
  table.SetSelectedRow(1);
  EXPECT_EQ(table.GetSelectionColour(), 0x0000FFu);
  EXPECT_EQ(Px(100, 2 + 17 - 1), 0x0000FFu);  // underline below row 1's label
}

}  // namespace

#include "toolkit/image_bridge/image.h"

namespace {

// A solid red image of w x h taken from a memory DC through the image bridge.
CImage* RedImage(int32_t w, int32_t h) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateCompatibleBitmap(dc, w, h);
  HGDIOBJ old = SelectObject(dc, bmp);
  HBRUSH red = CreateSolidBrush(0x0000FF);
  RECT r{0, 0, w, h};
  FillRect(dc, &r, red);
  CImage* image = CreateImageFromDc(dc, w, h);
  SelectObject(dc, old);
  DeleteObject(red);
  DeleteObject(bmp);
  DeleteDC(dc);
  return image;
}

// The red area on the display inside the box.
RECT RedBox(RECT box) {
  RECT found{9999, 9999, -1, -1};
  for (int y = box.top; y < box.bottom; ++y) {
    for (int x = box.left; x < box.right; ++x) {
      if (GetDisplayPixel(x, y) == 0x0000FFu) {
        found.left = std::min(found.left, x);
        found.top = std::min(found.top, y);
        found.right = std::max(found.right, x + 1);
        found.bottom = std::max(found.bottom, y + 1);
      }
    }
  }
  return found;
}

TEST_F(Controls, FittedImagesShrinkButNeverGrow) {
  ImagingStartup();
  const struct {
    int32_t w, h;
    RECT expected;  // relative to the label
  } cases[] = {{125, 80, {0, 21, 125, 59}}, {250, 80, {0, 2, 250, 79}}, {400, 100, {75, 12, 325, 89}}};
  for (const auto& c : cases) {
    CLabel label(300, 200, c.w, c.h, false);
    label.Create(host_);
    label.SetImage(RedImage(250, 77), true);
    label.SetImageFitted(true);
    label.SetImageMode(1);
    Pump();
    RECT got = RedBox(RECT{300, 200, 300 + c.w, 200 + c.h});
    OffsetRect(&got, -300, -200);
    EXPECT_EQ(got, c.expected) << c.w << " x " << c.h;
  }
  ImagingShutdown();
}

TEST_F(Controls, ImagesAlignByTheTextFlagsOrSitAtTheirPosition) {
  ImagingStartup();
  CLabel label(100, 100, 100, 60, false);
  label.Create(host_);
  label.SetImage(RedImage(20, 10), true);
  label.SetImageMode(2);
  label.SetTextFormat(DT_RIGHT | DT_BOTTOM);
  RECT got = RedBox(RECT{100, 100, 200, 160});
  EXPECT_EQ(got, (RECT{180, 150, 200, 160}));
  label.SetImagePosition(5, 7);
  label.SetImageAtPosition(true);
  EXPECT_EQ(RedBox(RECT{100, 100, 200, 160}), (RECT{105, 107, 125, 117}));
  label.SetImageStretched(true);
  EXPECT_EQ(RedBox(RECT{100, 100, 200, 160}), (RECT{100, 100, 200, 160}));
  ImagingShutdown();
}

}  // namespace
