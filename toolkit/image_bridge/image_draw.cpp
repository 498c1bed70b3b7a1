// Size, drawing and release of a CImage.
#include "toolkit/image_bridge/image.h"
#include "toolkit/image_bridge/imaging_state.h"

using namespace plat::imaging;

namespace {

// Reads width and height from the component once and keeps them.
bool CacheSize(CImage* image) {
  // A null or empty image, or a component that is not started, has no size to give.
  if (!image || !image->image || !Imaging().started) return false;
  // The value -1 marks a size not read yet. A failed read leaves the fields as they are, so the
  // next call asks the component again.
  if (image->cachedWidth == -1 || image->cachedHeight == -1) {
    ImageInfo info;
    if (Failed(image->image->GetImageInfo(&info))) return false;
    image->cachedWidth = int32_t(info.width);
    image->cachedHeight = int32_t(info.height);
  }
  return true;
}

}  // namespace

int32_t GetImageWidth(CImage* image) {
  return CacheSize(image) ? image->cachedWidth : 0;
}
int32_t GetImageHeight(CImage* image) {
  return CacheSize(image) ? image->cachedHeight : 0;
}

void DrawImageAt(CImage* image, plat::HDC hdc, int32_t x, int32_t y) {
  if (!CacheSize(image)) return;
  DrawImageStretched(image, hdc, x, y, image->cachedWidth, image->cachedHeight);
}

void DrawImageStretched(CImage* image, plat::HDC hdc, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (!image || !image->image || !Imaging().started) return;
  // Right and bottom are origin plus size: 20 by 10 at (5, 7) gives the rectangle 5, 7, 25, 17.
  const plat::RECT dst{x, y, x + width, y + height};
  image->image->Draw(hdc, &dst, nullptr);
}

// Releases what the CImage holds but not the object itself, which the caller still has to delete,
// as TakeScreenshot does.
void DestroyImage(CImage* image) {
  if (!image) return;
  SafeRelease(image->image);
  image->description.clear();
  image->description.shrink_to_fit();
  image->title.clear();
  image->title.shrink_to_fit();
}
