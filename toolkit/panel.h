// CPanel: the concrete class of every toolkit window (window class
// "MY_PANEL"): paints its background solid or as a gradient, with optional
// one-pixel border lines, and routes paint, erase and control-colour
// messages to virtual operations.
#pragma once

#include "toolkit/window_base.h"

class CPanel : public CWindow {
 public:
  CPanel(const plat::WString& text, int32_t x, int32_t y, int32_t width, int32_t height, bool border);
  ~CPanel() override;

  LRESULT WindowProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) override;
  const plat::WChar* GetClassName() override;
  uint32_t GetStyle() override;
  void OnFontChanged(HFONT font) override;
  HBRUSH GetControlBrush(HDC hdc) override;

  virtual void EraseBackground(HDC hdc);
  virtual void Paint(const RECT& clientRect, PAINTSTRUCT& paintInfo);
  virtual void ReservedHook();  // never called

  // Fields the shell and tests set directly (no setter exists for them).
  bool gradient = false;
  COLORREF gradientEndColour = 0;
  int32_t gradientAngle = 0;
  bool borderTop, borderBottom, borderLeft, borderRight;
  COLORREF borderColour = 0;

  static constexpr const plat::WChar* kClassName = u"MY_PANEL";
};
