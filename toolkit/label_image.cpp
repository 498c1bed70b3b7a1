// The label's image seam on top of the image bridge (toolkit/image_bridge).
#include "toolkit/label_image.h"

#include "toolkit/image_bridge/image.h"

namespace label_image {
// Forwards size, drawing and destruction to the image bridge, turning a null image into size 0 or
// no action.
int32_t Width(CImage* image) {
  return image ? int32_t(GetImageWidth(image)) : 0;
}
int32_t Height(CImage* image) {
  return image ? int32_t(GetImageHeight(image)) : 0;
}
void DrawAt(CImage* image, plat::HDC hdc, int32_t x, int32_t y) {
  if (image) DrawImageAt(image, hdc, x, y);
}
void DrawStretched(CImage* image, plat::HDC hdc, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (image) DrawImageStretched(image, hdc, x, y, width, height);
}
void Destroy(CImage* image) {
  if (!image) return;
  // DestroyImage needs the object to be still there, so the delete comes second.
  DestroyImage(image);
  delete image;
}
}  // namespace label_image
