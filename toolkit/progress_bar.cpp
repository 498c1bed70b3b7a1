// CProgressBar (progress_bar.h).
#include "toolkit/progress_bar.h"

using namespace plat;

// Draws a text area followed by a framed bar filled in proportion to percent. The caption is
// measured when the window is created and when the font changes, and its width decides where the
// bar begins. The drawn text is the label's own; the caption only reserves room.
CProgressBar::CProgressBar(int32_t nx, int32_t ny, int32_t w, int32_t h, const WString& cap)
    : CLabel(nx, ny, w, h, false), frameColour(textColour), barColour(textColour), caption(u" " + cap) {
  textFormat = 0x802;
}

void CProgressBar::MeasureCaption() {
  if (!showCaption) {
    captionWidth = 0;
    spaceWidth = 0;
    return;
  }
  // Without a window there is no context to measure with, so the widths keep their earlier values
  // until OnCreated measures again.
  if (!hwnd) return;
  HDC dc = GetDC(hwnd);
  if (!dc) return;
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  RECT r{0, 0, 1, 1};
  plat::DrawText(dc, caption.c_str(), -1, &r, textFormat | DT_CALCRECT);
  captionWidth = r.right < 0 ? 0 : r.right;
  r = RECT{0, 0, 1, 1};
  plat::DrawText(dc, u" ", -1, &r, textFormat | DT_CALCRECT);
  spaceWidth = r.right < 0 ? 0 : r.right;
  if (old) SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
}

void CProgressBar::OnCreated() {
  MeasureCaption();
}

void CProgressBar::OnFontChanged(HFONT) {
  MeasureCaption();
  Redraw();
}

void CProgressBar::DrawContent(const RECT& rect, PAINTSTRUCT& paintInfo) {
  if (captionOnly) {
    CLabel::DrawContent(rect, paintInfo);
    return;
  }
  HDC hdc = paintInfo.hdc;
  const int32_t cw = captionWidth < width ? captionWidth : width;
  const RECT r{rect.left + marginLeft, rect.top + marginTop, rect.right - marginRight,
               rect.bottom - marginBottom};
  const int32_t x0 = r.left + cw + 1, y0 = r.top + 1, x1 = r.right - 2, y1 = r.bottom - 2;
  // A caption that leaves no room for the bar suppresses the text as well.
  if (cw + 2 >= width || height <= 2) return;
  HPEN pen = CreatePen(PS_SOLID, 1, frameColour);
  HGDIOBJ oldPen = SelectObject(hdc, pen);
  const POINT frame[5] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
  Polyline(hdc, frame, 5);
  HBRUSH brush = CreateSolidBrush(barColour);
  // The right edge moves back by the part not yet reached. With x0 = 41, x1 = 198 and 25 percent,
  // 152 * 75 / 100 = 114, so the fill runs from 44 to 82, 38 of 152 pixels.
  RECT fill{x0 + 3, y0 + 3, x1 - (x1 - x0 - 5) * (100 - percent) / 100 - 2, y1 - 2};
  if (fill.right < fill.left) fill.right = fill.left;
  FillRect(hdc, &fill, brush);
  if (oldPen) SelectObject(hdc, oldPen);
  DeleteObject(pen);
  DeleteObject(brush);
  if (showCaption) {
    // The caption starts with a space, so its width includes one; taking that off keeps the text
    // clear of the frame.
    const RECT textRect{r.left, r.top, r.left + cw - spaceWidth, r.bottom};
    CLabel::DrawText(textRect, paintInfo, false);
  }
}

void CProgressBar::SetPercent(int32_t p) {
  if (p < 0) p = 0;
  if (p > 100) p = 100;
  if (p == percent) return;
  percent = p;
  Redraw();
}

void CProgressBar::SetBarColour(COLORREF c) {
  barColour = c;
  Redraw();
}
