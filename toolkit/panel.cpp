// CPanel: class registration, paint/erase/control-colour routing and the
// panel background.
#include "toolkit/panel.h"

#include <mutex>

#include "toolkit/gradient.h"

using namespace plat;

namespace {
// Registers the window class shared by the panels and turns window messages into virtual calls.
// WindowProc sends painting to Paint, erasing to EraseBackground and colour requests to the
// control concerned, and leaves the rest to CWindow. EraseBackground fills the client area and
// then draws the chosen border lines over it.
void RegisterPanelClass() {
  static std::once_flag once;  // once per process, whichever thread builds the first panel
  std::call_once(once, [] {
    WNDCLASS wc;
    wc.lpfnWndProc = &CWindow::StaticWindowProc;
    wc.hCursor = LoadArrowCursor();
    wc.lpszClassName = CPanel::kClassName;
    RegisterClass(&wc);
  });
}
}  // namespace

CPanel::CPanel(const WString& t, int32_t nx, int32_t ny, int32_t w, int32_t h, bool border)
    : CWindow(t, nx, ny, w, h),
      borderTop(border),
      borderBottom(border),
      borderLeft(border),
      borderRight(border) {
  RegisterPanelClass();
}

CPanel::~CPanel() = default;

const WChar* CPanel::GetClassName() {
  return kClassName;
}
uint32_t CPanel::GetStyle() {
  return WS_VISIBLE;
}
void CPanel::OnFontChanged(HFONT) {}
HBRUSH CPanel::GetControlBrush(HDC) {
  return backgroundBrush;
}
// Empty by default: a plain panel consists of its background and borders alone.
void CPanel::Paint(const RECT&, PAINTSTRUCT&) {}
void CPanel::ReservedHook() {}

LRESULT CPanel::WindowProc(HWND h, uint32_t message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      RECT client;
      GetClientRect(h, &client);
      PAINTSTRUCT ps;
      BeginPaint(h, &ps);
      Paint(client, ps);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      EraseBackground(reinterpret_cast<HDC>(wParam));
      // A non-zero result tells the platform that the background is done, so it does not erase it
      // again.
      return 1;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
      // lParam carries the control's window handle and wParam its context. The control object
      // picks its own brush; a handle without an object gets 0.
      if (CWindow* control = WindowObjectOf(HWND(lParam))) {
        return reinterpret_cast<LRESULT>(control->GetControlBrush(reinterpret_cast<HDC>(wParam)));
      }
      return 0;
    default:
      return CWindow::WindowProc(h, message, wParam, lParam);
  }
}

void CPanel::EraseBackground(HDC hdc) {
  RECT r;
  // If the client area cannot be read, the panel's stored size stands in for it.
  if (!GetClientRect(hwnd, &r)) r = RECT{0, 0, width, height};
  if (gradient) {
    FillGradient(hwnd, hdc, r, backgroundColour, gradientEndColour, gradientAngle, 0);
  } else {
    FillRect(hdc, &r, backgroundBrush);
  }
  if (!(borderTop || borderBottom || borderLeft || borderRight)) return;
  HPEN pen = CreatePen(PS_SOLID, 1, borderColour);
  HGDIOBJ old = SelectObject(hdc, pen);
  if (borderTop) {
    MoveToEx(hdc, r.left, r.top, nullptr);
    LineTo(hdc, r.right, r.top);
  }
  if (borderBottom) {
    // The rectangle's bottom and right edges lie just outside the area: with a height of 50, the
    // last visible row is 49.
    MoveToEx(hdc, r.left, r.bottom - 1, nullptr);
    LineTo(hdc, r.right, r.bottom - 1);
  }
  if (borderLeft) {
    MoveToEx(hdc, r.left, r.top, nullptr);
    LineTo(hdc, r.left, r.bottom);
  }
  if (borderRight) {
    MoveToEx(hdc, r.right - 1, r.top, nullptr);
    LineTo(hdc, r.right - 1, r.bottom);
  }
  // The pen must be out of the context before it can be deleted.
  if (old) SelectObject(hdc, old);
  DeleteObject(pen);
}
