// CSoftkeyButton (softkey_button.h).
#include "toolkit/softkey_button.h"

#include "toolkit/gradient.h"

using namespace plat;

// Paints a key face beneath the label's text and turns a left press into a listener call.
// WindowProc only reports the press; the public pressed and toggled flags are read when painting
// and not changed here. DrawContent fills the frame and face before CLabel draws on top. The
// button owns its five brushes, and owns the listener only if SetListener was told so.
CSoftkeyButton::CSoftkeyButton()
    : CLabel(u"", 0, 0, 30, 30, false),
      outerFrameBrush(CreateSolidBrush(0xFFFFFF)),
      innerFrameBrush(CreateSolidBrush(0x000000)),
      faceBrush(CreateSolidBrush(0xB4B4B4)),
      pressedBrush(CreateSolidBrush(0x00FF00)),
      toggledBrush(CreateSolidBrush(0x0000FF)) {
  textFormat = 0x805;
  doubleBuffered = true;
  SetBackgroundColour(0xB4B4B4);
}

CSoftkeyButton::~CSoftkeyButton() {
  for (HBRUSH b : {outerFrameBrush, innerFrameBrush, faceBrush, pressedBrush, toggledBrush}) {
    if (b) DeleteObject(b);
  }
  if (ownsListener) delete listener;
}

LRESULT CSoftkeyButton::WindowProc(HWND h, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_LBUTTONDOWN) {
    // The index is -1 because a button doesn't know its place in a bar.
    if (listener) listener->Invoke(sCALLBACK_ARGS{this, -1}, WM_LBUTTONDOWN);
    return 0;
  }
  return CLabel::WindowProc(h, message, wParam, lParam);
}

void CSoftkeyButton::DrawContent(const RECT& rect, PAINTSTRUCT& paintInfo) {
  HDC hdc = paintInfo.hdc;
  RECT outer{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
  FillRect(hdc, &outer, outerFrameBrush);
  // Each fill leaves a one-pixel edge of the one before. For a 30x30 rect, column 1 stays outer
  // frame, 2 to 27 become face and 28 stays inner frame.
  RECT inner{rect.left + 2, rect.top + 2, rect.right - 1, rect.bottom - 1};
  FillRect(hdc, &inner, innerFrameBrush);
  RECT faceRect{rect.left + 2, rect.top + 2, rect.right - 2, rect.bottom - 2};
  if (gradient) {
    // Pressed wins over toggled when both are set.
    const COLORREF state = pressed ? pressedColour : toggled ? toggledColour : faceColour;
    FillGradient(hwnd, hdc, faceRect, state, gradientEndColour, 45, 87);
  } else {
    FillRect(hdc, &faceRect, pressed ? pressedBrush : toggled ? toggledBrush : faceBrush);
  }
  CLabel::DrawContent(rect, paintInfo);
}

void CSoftkeyButton::SetColours(COLORREF background, COLORREF outerFrame, COLORREF innerFrame,
                                COLORREF face) {
  for (HBRUSH b : {outerFrameBrush, innerFrameBrush, faceBrush}) {
    if (b) DeleteObject(b);
  }
  outerFrameBrush = CreateSolidBrush(outerFrame);
  innerFrameBrush = CreateSolidBrush(innerFrame);
  faceBrush = CreateSolidBrush(face);
  faceColour = face;
  SetBackgroundColour(background);
}

void CSoftkeyButton::SetListener(CMemberCallback* newListener, bool owns) {
  // Passing the current listener again must not delete it, since it is stored again below.
  if (ownsListener && listener != newListener) delete listener;
  listener = newListener;
  ownsListener = owns;
}
