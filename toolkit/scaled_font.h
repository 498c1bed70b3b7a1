// Fonts sized in points for the instrument's display (133 pixels per inch).
#pragma once

#include "platform/gui/drawing/gdi.h"

// A font of pointSize points and the platform weight (400 normal, 700
// bold); the height is negative, so it selects the character height. The
// caller owns the font. faceName holds at most 31 characters.
plat::HFONT CreateScaledFont(const plat::WChar* faceName, float pointSize, int32_t weight);

// The height CreateScaledFont puts into the font description.
int32_t ScaledFontHeight(float pointSize);
