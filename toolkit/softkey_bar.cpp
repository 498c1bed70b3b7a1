// CSoftkeyBar (softkey_bar.h).
#include "toolkit/softkey_bar.h"

using namespace plat;

// Builds a row or column of softkey buttons that reports clicks as one control. The constructor
// makes the button objects, OnCreated gives them windows inside the bar, and Layout places them
// and connects each to ClickRelay. The relay turns the clicked button into its index and passes
// that to the bar's listener. A negative count is treated as zero.
CSoftkeyBar::CSoftkeyBar(int32_t nx, int32_t ny, int32_t w, int32_t h, int32_t n, int32_t o)
    : CPanel(u"", nx, ny, w, h, false), orientation(o), count(n < 0 ? 0 : n) {
  for (int32_t i = 0; i < count; ++i) buttons.push_back(std::make_unique<CSoftkeyButton>());
}

CSoftkeyBar::~CSoftkeyBar() {
  buttons.clear();  // before the bar's own window goes
  if (ownsListener) delete listener;
}

CSoftkeyButton* CSoftkeyBar::GetButton(int32_t index) const {
  // Callers may pass any index; one outside the bar gives null, and the button setters then do
  // nothing.
  return index >= 0 && index < count ? buttons[size_t(index)].get() : nullptr;
}

void CSoftkeyBar::OnCreated() {
  for (auto& b : buttons) b->Create(hwnd);
  Layout();
}

void CSoftkeyBar::OnFontChanged(HFONT f) {
  for (auto& b : buttons) b->SetFont(f);
}

void CSoftkeyBar::OnResized() {
  Layout();
}

bool CSoftkeyBar::OnTextColourChanged(COLORREF colour) {
  for (auto& b : buttons) b->SetTextColour(colour);
  return true;
}

void CSoftkeyBar::Show() {
  CWindow::Show();
  shownFlag = 0;
}

void CSoftkeyBar::Hide() {
  CWindow::Hide();
  shownFlag = 0;
}

void CSoftkeyBar::Layout() {
  if (count <= 0) return;
  const bool vertical = orientation == 0 || orientation == 1;
  const int32_t step = (vertical ? height : width) / count;
  for (int32_t i = 0; i < count; ++i) {
    CSoftkeyButton& b = *buttons[size_t(i)];
    if (vertical) {
      // Buttons overlap by the one line of their common border; only the
      // last one of a column ends at the bar's edge.
      b.SetBounds(width, i == count - 1 ? step : step + 1, 0, i * step);
    } else {
      b.SetBounds(step + 1, height, i * step, 0);
    }
    b.SetListener(new CMemberCallback(this, &CSoftkeyBar::ClickRelay), true);
  }
}

void CSoftkeyBar::ClickRelay(const sCALLBACK_ARGS& args, uint32_t message) {
  if (!args.sender) return;
  for (int32_t i = 0; i < count; ++i) {
    // Buttons are matched by window handle, and a sender that matches none is ignored.
    if (buttons[size_t(i)]->GetHwnd() == args.sender->GetHwnd()) {
      if (listener) listener->Invoke(sCALLBACK_ARGS{this, i}, message);
      return;
    }
  }
}

void CSoftkeyBar::SetButtonText(int32_t index, const WString& t) {
  if (CSoftkeyButton* b = GetButton(index)) {
    b->SetText(t);
    b->SetImageMode(0);
  }
}

void CSoftkeyBar::SetButtonFont(int32_t index, HFONT buttonFont) {
  CSoftkeyButton* b = GetButton(index);
  if (!b) return;
  if (buttonFont) {
    b->SetFont(buttonFont);
  } else if (font) {
    b->SetFont(font);
  }
}

void CSoftkeyBar::SetButtonImage(int32_t index, CImage* image) {
  if (CSoftkeyButton* b = GetButton(index)) {
    // The image is passed without ownership, so the button does not take over its release.
    b->SetImage(image, false);
    b->SetImageMode(1);
  }
}

void CSoftkeyBar::SetButtonColours(COLORREF background, COLORREF outerFrame, COLORREF innerFrame,
                                   COLORREF face) {
  for (auto& b : buttons) b->SetColours(background, outerFrame, innerFrame, face);
}

void CSoftkeyBar::SetListener(CMemberCallback* newListener, bool owns) {
  // Setting the same listener again must not delete it, since it stays in use.
  if (ownsListener && listener != newListener) delete listener;
  listener = newListener;
  ownsListener = owns;
}
