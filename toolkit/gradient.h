// A linear gradient fill at an arbitrary angle, drawn off-screen as a family
// of parallel one-pixel lines and copied to the target in one block.
#pragma once

#include "platform/gui/drawing/gdi.h"
#include "platform/gui/windows/window.h"

// angleDegrees 0: vertical lines, colour running left to right; 90:
// horizontal lines, top to bottom. solidPercent >= 1 keeps that share of
// the lines in startColour before the gradient starts.
void FillGradient(plat::HWND window, plat::HDC targetDc, const plat::RECT& rect, plat::COLORREF startColour,
                  plat::COLORREF endColour, int32_t angleDegrees, int32_t solidPercent);

// The line geometry FillGradient uses (exposed for the tests and the
// gallery): number of lines and shifts.
struct sGRADIENT_GEOMETRY {
  bool steep;
  int32_t shiftX, shiftY, lines;
};
sGRADIENT_GEOMETRY GradientGeometry(const plat::RECT& rect, int32_t angleDegrees);
