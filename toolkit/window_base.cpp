// CWindow: creation and hooking, message routing, geometry and colour
// setters that touch the platform window only when it exists and only when
// something changed (so repeated refreshes cause no repaint).
#include "toolkit/window_base.h"

using namespace plat;

// Ties each object to its platform window through the window's user-data slot. Create fills the
// slot and hooks the procedure; from then on StaticWindowProc looks up the object and calls its
// virtual WindowProc, which passes unhandled messages to the earlier procedure. Setters store the
// new value before calling a hook, so overrides can read the members. Before creation the geometry
// setters just record values, which Create then uses.
CWindow* WindowObjectOf(HWND h) {
  return h ? reinterpret_cast<CWindow*>(GetWindowLongPtr(h, GWLP_USERDATA)) : nullptr;
}

CWindow::CWindow(const WString& t, int32_t nx, int32_t ny, int32_t w, int32_t h)
    : text(t), x(nx), y(ny), width(w), height(h) {
  backgroundBrush = CreateSolidBrush(backgroundColour);
}

CWindow::~CWindow() {
  if (hwnd) {
    // Clearing the slot and unhooking come first, so messages sent by DestroyWindow don't reach an
    // object whose derived part is already gone.
    SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
    if (prevWindowProc) SetWindowProc(hwnd, prevWindowProc);
    DestroyWindow(hwnd);
    hwnd = 0;
  }
  if (backgroundBrush) DeleteObject(backgroundBrush);
}

LRESULT CWindow::StaticWindowProc(HWND h, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (CWindow* object = WindowObjectOf(h)) return object->WindowProc(h, message, wParam, lParam);
  return DefWindowProc(h, message, wParam, lParam);
}

LRESULT CWindow::WindowProc(HWND h, uint32_t message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      // A control's notification arrives at its parent; it is handed back to the child object that
      // sent it, with the code from the high word.
      if (CWindow* child = WindowObjectOf(HWND(lParam))) child->OnCommand(HIWORD(wParam));
      return 0;
    case WM_DESTROY:
      // Once the handle is cleared, later setters only record state and the destructor won't
      // destroy the window a second time.
      hwnd = 0;
      visible = false;
      return 0;
    default:
      // Calling StaticWindowProc from here would come straight back to this method and recurse
      // without end.
      if (prevWindowProc && prevWindowProc != &CWindow::StaticWindowProc) {
        return CallWindowProc(prevWindowProc, h, message, wParam, lParam);
      }
      return DefWindowProc(h, message, wParam, lParam);
  }
}

void CWindow::OnCommand(uint32_t) {}

void CWindow::Redraw() {
  if (!hwnd) return;
  InvalidateRect(hwnd, nullptr, true);
  UpdateWindow(hwnd);
}

uint32_t CWindow::GetExStyle() {
  return 0;
}
void CWindow::OnCreated() {}
void CWindow::OnMoved() {}
void CWindow::OnResized() {}
bool CWindow::OnBackgroundColourChanged() {
  return false;
}
bool CWindow::OnTextColourChanged(COLORREF) {
  return false;
}

void CWindow::Show() {
  if (!hwnd) return;
  ShowWindow(hwnd, SW_SHOWNOACTIVATE);
  visible = true;
}

void CWindow::Hide() {
  if (!hwnd) return;
  ShowWindow(hwnd, SW_HIDE);
  visible = false;
}

void CWindow::SetTextColour(COLORREF colour) {
  if (colour == textColour) return;
  textColour = colour;
  // A hook that returns true has taken care of the repaint itself.
  if (!OnTextColourChanged(colour)) Redraw();
}

void CWindow::Create(HWND parent) {
  parentHwnd = parent;
  if (parent) {
    const uint32_t style = GetStyle();
    visible = (style & WS_VISIBLE) != 0;
    hwnd = CreateWindowEx(GetExStyle(), GetClassName(), text.c_str(), style | WS_CHILD | WS_CLIPSIBLINGS, x,
                          y, width, height, parent, controlId, nullptr, nullptr);
  }
  if (!hwnd) return;
  // The slot is filled before the hook goes in, so the first hooked message already finds its
  // object. OnCreated comes last and can use the handle.
  SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<intptr_t>(this));
  prevWindowProc = SetWindowProc(hwnd, &CWindow::StaticWindowProc);
  OnCreated();
}

void CWindow::SetPosition(int32_t nx, int32_t ny) {
  if (nx == x && ny == y) return;
  x = nx;
  y = ny;
  if (!hwnd) return;
  // Moves without repainting, unlike SetSize and SetBounds.
  MoveWindow(hwnd, x, y, width, height, false);
  OnMoved();
}

void CWindow::SetSize(int32_t w, int32_t h) {
  if (w == width && h == height) return;
  width = w;
  height = h;
  if (!hwnd) return;
  MoveWindow(hwnd, x, y, width, height, true);
  OnResized();
}

void CWindow::SetBounds(int32_t w, int32_t h, int32_t nx, int32_t ny) {
  const bool sized = w != width || h != height;
  const bool moved = nx != x || ny != y;
  if (!sized && !moved) return;
  width = w;
  height = h;
  x = nx;
  y = ny;
  if (!hwnd) return;
  MoveWindow(hwnd, x, y, width, height, true);
  // One window move covers both changes, then only the hooks that apply run, size first.
  if (sized) OnResized();
  if (moved) OnMoved();
}

void CWindow::SetFont(HFONT newFont) {
  if (newFont == font) return;
  font = newFont;
  OnFontChanged(newFont);
}

void CWindow::SetBackgroundColour(COLORREF colour) {
  if (colour == backgroundColour) return;
  if (backgroundBrush) DeleteObject(backgroundBrush);
  backgroundColour = colour;
  backgroundBrush = CreateSolidBrush(colour);
  if (!OnBackgroundColourChanged()) Redraw();
}

void CWindow::ShowOnTop() {
  if (!hwnd) return;
  SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  visible = true;
}
