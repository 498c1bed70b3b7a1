// CSoftkeyButton: a double-buffered label drawn as a raised key (white
// highlight top-left, black shadow bottom-right, a face in the state
// colour) that reports a left-button press to its listener.
#pragma once

#include "toolkit/label.h"
#include "toolkit/member_callback.h"

class CSoftkeyButton : public CLabel {
 public:
  CSoftkeyButton();
  ~CSoftkeyButton() override;

  LRESULT WindowProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) override;
  void DrawContent(const RECT& rect, PAINTSTRUCT& paintInfo) override;

  void SetColours(COLORREF background, COLORREF outerFrame, COLORREF innerFrame, COLORREF face);
  void SetListener(CMemberCallback* newListener, bool owns);
  CMemberCallback* GetListener() const { return listener; }

  // The key's own face gradient and states (they hide the panel's
  // background gradient fields, which a button never uses).
  bool gradient = false;
  bool pressed = false;
  bool toggled = false;

 private:
  HBRUSH outerFrameBrush;
  HBRUSH innerFrameBrush;
  HBRUSH faceBrush;
  COLORREF faceColour = 0xB4B4B4;

 public:
  COLORREF gradientEndColour = 0xFF0000;
  COLORREF pressedColour = 0x00FF00;
  COLORREF toggledColour = 0x0000FF;

 private:
  HBRUSH pressedBrush;
  HBRUSH toggledBrush;
  bool ownsListener = false;
  CMemberCallback* listener = nullptr;
};
