// The image object the factory hands out: a decoded Bitmap that it draws
// and pushes into sinks.
#pragma once

#include "platform/image_codecs/bitmap.h"

namespace plat::imaging {

// Takes the pixels; *image gets one reference.
HRESULT CreateBitmapImage(Bitmap&& pixels, const Guid& rawDataFormat, IImage** image);

// Draws src (image pixels; null = all) of the bitmap scaled into dst of the
// device context: area-averaged when shrinking, bilinear when enlarging,
// blended by alpha over what the context already shows.
HRESULT DrawBitmap(const Bitmap& bitmap, HDC hdc, const RECT* dst, const RECT* src);

}  // namespace plat::imaging
