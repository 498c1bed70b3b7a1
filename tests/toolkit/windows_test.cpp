// Window base classes: creation, the setters' change rules, panel
// background and borders, screens.
#include <vector>

#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/panel.h"
#include "toolkit/screen.h"

using namespace plat;

namespace {

// Exercises panels and screens as children of the fixture's white host window. SpyPanel logs its
// callbacks as letters, so a test can check both which ones ran and in what order. Painting is
// checked by pumping the messages and reading pixels, and lifetime by asking whether a saved
// window handle still exists.
class SpyPanel : public CPanel {
 public:
  using CPanel::CPanel;
  void OnMoved() override { events.push_back('M'); }
  void OnResized() override { events.push_back('R'); }
  void OnCreated() override { events.push_back('C'); }
  std::vector<char> events;
};

class Windows : public ToolkitTest {};

TEST_F(Windows, SetBoundsCallsOnlyWhatChanged) {
  SpyPanel p(u"", 10, 10, 50, 20, false);
  p.SetBounds(60, 20, 0, 0);  // no window yet: stored, no callbacks
  EXPECT_TRUE(p.events.empty());
  p.Create(host_);
  EXPECT_EQ(p.events, std::vector<char>{'C'});
  EXPECT_EQ(WindowRectOf(p.GetHwnd()), (RECT{0, 0, 60, 20}));
  p.events.clear();
  // SetBounds takes width and height before the position, while the constructor takes the position
  // first. Here the right edge is 5 + 60 = 65 and the bottom 7 + 20 = 27.
  p.SetBounds(60, 20, 5, 7);
  EXPECT_EQ(p.events, std::vector<char>{'M'});
  EXPECT_EQ(WindowRectOf(p.GetHwnd()), (RECT{5, 7, 65, 27}));
  p.events.clear();
  // Paints still pending from the move are handled before the count is taken, or they would be
  // blamed on the next call.
  Pump();
  const uint64_t paints = GetPaintMessageCount();
  p.SetBounds(60, 20, 5, 7);
  Pump();
  EXPECT_TRUE(p.events.empty());
  EXPECT_EQ(GetPaintMessageCount(), paints);
  p.SetBounds(70, 30, 6, 8);
  // When both change, the resize is reported before the move.
  EXPECT_EQ(p.events, (std::vector<char>{'R', 'M'}));
}

TEST_F(Windows, PanelPaintsBackgroundAndBorderLines) {
  // Covers columns 20 to 59 and rows 30 to 39.
  CPanel p(u"", 20, 30, 40, 10, true);
  p.borderColour = 0x0000FF;
  p.borderTop = false;
  p.SetBackgroundColour(0x00FF00);
  p.Create(host_);
  Pump();
  EXPECT_EQ(Px(30, 30), 0x00FF00u);  // no top line
  EXPECT_EQ(Px(30, 39), 0x0000FFu);  // bottom line at bottom - 1
  EXPECT_EQ(Px(20, 35), 0x0000FFu);  // left
  EXPECT_EQ(Px(59, 35), 0x0000FFu);  // right at right - 1
  EXPECT_EQ(Px(60, 35), 0xFFFFFFu);  // outside
  EXPECT_EQ(Px(40, 35), 0x00FF00u);
  p.SetBackgroundColour(0xFF0000);  // not handled: the panel redraws itself
  // Read without a Pump, so the repaint must have happened inside the setter.
  EXPECT_EQ(Px(40, 35), 0xFF0000u);
}

TEST_F(Windows, HideShowAndDestroyFollowTheWindow) {
  auto* p = new CPanel(u"", 0, 0, 30, 30, false);
  p->SetBackgroundColour(0x000000);
  p->Create(host_);
  Pump();
  EXPECT_TRUE(p->IsVisible());
  EXPECT_EQ(Px(10, 10), 0u);
  p->Hide();
  Pump();
  EXPECT_FALSE(p->IsVisible());
  // The host has repainted the area the panel uncovered.
  EXPECT_EQ(Px(10, 10), 0xFFFFFFu);
  // Kept because p cannot be asked once it is deleted.
  const HWND h = p->GetHwnd();
  delete p;
  EXPECT_FALSE(IsWindow(h));
}

class TestScreen : public CScreen {
 public:
  int32_t GetScreenId() override { return 80009; }
  void Activate() override {}
  void OnKey(int32_t) override {}
};

TEST_F(Windows, ScreensStartHiddenAndCloseTheirSubScreen) {
  TestScreen s;
  EXPECT_EQ(s.GetWidth(), 700);
  EXPECT_EQ(s.GetHeight(), 300);
  EXPECT_EQ(s.showHelpLine, 1);
  EXPECT_EQ(s.showTopTable, 0);
  EXPECT_EQ(s.OnCyclicUpdate(), 100);
  s.Create(host_);
  EXPECT_FALSE(s.IsVisible());
  EXPECT_FALSE(IsWindowVisible(s.GetHwnd()));
  auto* sub = new TestScreen();
  sub->Create(s.GetHwnd());
  const HWND subWindow = sub->GetHwnd();
  // The test does not delete sub itself: Close must end its window and clear the pointer.
  s.subScreen = sub;
  s.Close(0, 0);
  EXPECT_EQ(s.subScreen, nullptr);
  EXPECT_FALSE(IsWindow(subWindow));
}

}  // namespace
