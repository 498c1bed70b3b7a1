// FillGradient: the instrument's line-by-line gradient, with its single- and
// double-precision steps kept as they are so the colours match its screens.
#include "toolkit/gradient.h"

#include <cmath>
#include <cstdlib>

#include "toolkit/memory_dc.h"

using namespace plat;

sGRADIENT_GEOMETRY GradientGeometry(const RECT& rect, int32_t angle) {
  const int32_t w = rect.right - rect.left, h = rect.bottom - rect.top;
  sGRADIENT_GEOMETRY g{angle < -45 || angle > 45, 0, 0, 0};
  // Steep angles are measured from the other axis, which keeps the tangent within -1 to 1 for
  // angles from -90 to 90.
  const int32_t a = g.steep ? 90 - angle : angle;
  const double t = std::tan(a * 3.141592654 / 180.0);
  if (g.steep) {
    g.shiftY = int32_t(std::trunc(w * t));
    g.lines = std::abs(g.shiftY) + h;
  } else {
    g.shiftX = int32_t(std::trunc(h * t));
    // Slanted lines need extra ones to cover the corners: 100 wide, 50 high at 30 degrees gives
    // shiftX 28 and 128 lines.
    g.lines = std::abs(g.shiftX) + w;
  }
  return g;
}

void FillGradient(HWND window, HDC targetDc, const RECT& rect, COLORREF c1, COLORREF c2, int32_t angle,
                  int32_t solidPercent) {
  const sGRADIENT_GEOMETRY g = GradientGeometry(rect, angle);
  const int32_t n = g.lines;
  if (n <= 0) return;
  // Dividing by n, not n - 1, leaves the last line one step short of c2.
  float dR = (float(GetRValue(c2)) - float(GetRValue(c1))) / float(n);
  float dG = (float(GetGValue(c2)) - float(GetGValue(c1))) / float(n);
  float dB = (float(GetBValue(c2)) - float(GetBValue(c1))) / float(n);
  int32_t s = 0;
  if (solidPercent >= 1) {
    s = int32_t(std::trunc(solidPercent * n * 0.01));
    // With n 200 and 25 percent, s is 50 and the steps grow by 200/150, so the remaining lines
    // still span the whole colour change. At 100 percent s equals n; the check avoids a division
    // by zero and each line stays c1.
    if (n - s > 0) {
      const float stretch = float(n) / float(n - s);
      dR *= stretch;
      dG *= stretch;
      dB *= stretch;
    }
  }
  CMemoryDC mem(window, targetDc, &rect);
  HDC dc = mem.GetDC();
  const int32_t left = rect.left, top = rect.top, right = rect.right, bottom = rect.bottom;
  for (int32_t i = 0; i < n; ++i) {
    COLORREF colour = c1;
    if (i >= s) {
      const float k = float(i - s);
      // The step can be negative; the offset is truncated toward zero before it is added.
      const uint32_t r = (GetRValue(c1) + int32_t(std::trunc(k * dR))) & 0xFF;
      const uint32_t gr = (GetGValue(c1) + int32_t(std::trunc(k * dG))) & 0xFF;
      const uint32_t b = (GetBValue(c1) + int32_t(std::trunc(k * dB))) & 0xFF;
      colour = r | (gr << 8) | (b << 16);
    }
    POINT start, end;
    if (g.steep) {
      if (g.shiftY < 0) {
        start = i + g.shiftY >= 0 ? POINT{left, top + i + g.shiftY} : POINT{left - i - g.shiftY, top};
        end = POINT{right, top + i};
      } else {
        start = top + i < bottom ? POINT{left, top + i} : POINT{left - n + i + g.shiftY, bottom - 1};
        end = POINT{right, top - g.shiftY + i};
      }
    } else {
      if (g.shiftX < 0) {
        start = i + g.shiftX >= 0 ? POINT{left + i + g.shiftX, top} : POINT{left, top - i - g.shiftX};
        end = POINT{left + i, bottom};
      } else {
        start = left + i < right ? POINT{left + i, top} : POINT{right - 1, top - n + i + g.shiftX};
        end = POINT{left - g.shiftX + i, bottom};
      }
    }
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, start.x, start.y, nullptr);
    LineTo(dc, end.x, end.y);
    // The old pen goes back first, because GDI does not delete a pen that is still selected.
    SelectObject(dc, old);
    DeleteObject(pen);
  }
  mem.Finish();
}
