// The label's view of an image (the image bridge's CImage): natural size,
// drawing and destruction. One small seam, so the controls depend on the
// bridge through these four calls only.
#pragma once

#include <cstdint>

#include "platform/gui/drawing/gdi.h"

class CImage;

namespace label_image {
int32_t Width(CImage* image);
int32_t Height(CImage* image);
void DrawAt(CImage* image, plat::HDC hdc, int32_t x, int32_t y);
void DrawStretched(CImage* image, plat::HDC hdc, int32_t x, int32_t y, int32_t width, int32_t height);
// Releases the image's resources and deletes the object.
void Destroy(CImage* image);
}  // namespace label_image
