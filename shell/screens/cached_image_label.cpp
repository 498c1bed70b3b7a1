// CCachedImageLabel (cached_image_label.h).
#include "shell/screens/cached_image_label.h"

using namespace plat;

// Keeps a label's composited picture in a memory bitmap and copies it to the screen on later
// paints. DrawContent builds the bitmap when CacheValid finds none that matches the label, and
// EraseBackground skips its work while it does match. Drop releases the bitmap before a rebuild
// and on destruction.
CCachedImageLabel::~CCachedImageLabel() {
  Drop();
}

void CCachedImageLabel::Drop() {
  // GDI does not delete a bitmap that is still selected, so the old one goes back into the DC
  // first.
  if (cacheDc) {
    SelectObject(cacheDc, oldBitmap);
    DeleteDC(cacheDc);
  }
  if (cacheBitmap) DeleteObject(cacheBitmap);
  cacheDc = nullptr;
  cacheBitmap = nullptr;
  oldBitmap = nullptr;
  cachedImage = nullptr;
}

bool CCachedImageLabel::CacheValid() const {
  return cacheDc && cachedImage == image && cachedWidth == width && cachedHeight == height &&
         cachedBackground == backgroundColour;
}

void CCachedImageLabel::EraseBackground(HDC hdc) {
  // The cached picture covers the whole label, background included.
  if (imageMode == 1 && image && CacheValid()) return;
  CLabel::EraseBackground(hdc);
}

void CCachedImageLabel::DrawContent(const RECT& rect, PAINTSTRUCT& paintInfo) {
  if (imageMode != 1 || !image || width <= 0 || height <= 0) {
    CLabel::DrawContent(rect, paintInfo);
    return;
  }
  if (!CacheValid()) {
    Drop();
    cacheDc = CreateCompatibleDC(paintInfo.hdc);
    cacheBitmap = cacheDc ? CreateCompatibleBitmap(paintInfo.hdc, width, height) : nullptr;
    // Without a bitmap the label is painted directly, and the next paint tries again.
    if (!cacheBitmap) {
      Drop();
      CLabel::DrawContent(rect, paintInfo);
      return;
    }
    oldBitmap = SelectObject(cacheDc, cacheBitmap);
    const RECT all{0, 0, width, height};
    FillRect(cacheDc, &all, backgroundBrush);
    // Only the target and the dirty area change, so the base class draws the whole label into the
    // bitmap.
    PAINTSTRUCT offscreen = paintInfo;
    offscreen.hdc = cacheDc;
    offscreen.rcPaint = all;
    CLabel::DrawContent(all, offscreen);
    cachedImage = image;
    cachedWidth = width;
    cachedHeight = height;
    cachedBackground = backgroundColour;
  }
  BitBlt(paintInfo.hdc, 0, 0, width, height, cacheDc, 0, 0, SRCCOPY);
}
