/*
 * Wraps a decoded bitmap in a reference-counted image object. Its pixels are moved in at creation
 * and not changed afterwards; describing, drawing and pushing to a sink all read that one bitmap.
 */
#include "platform/image_codecs/bitmap_image.h"

#include <new>

namespace plat::imaging {

namespace {

class BitmapImage final : public RefCountedObject<IImage> {
 public:
  BitmapImage(Bitmap&& pixels, const Guid& format) : pixels_(std::move(pixels)), format_(format) {}

  HRESULT GetImageInfo(ImageInfo* info) override {
    if (!info) return E_POINTER;
    info->rawDataFormat = format_;
    // The opaque case names the picture's format, not its memory: pixels are stored with four
    // bytes each, and PushIntoSink hands them over as Bgra32.
    info->pixelFormat = pixels_.hasAlpha ? PixelFormat::Bgra32 : PixelFormat::Bgr24;
    info->width = pixels_.width;
    info->height = pixels_.height;
    info->flags = pixels_.hasAlpha ? kImageFlagHasAlpha : 0;
    return S_OK;
  }

  HRESULT Draw(HDC hdc, const RECT* dst, const RECT* src) override {
    return DrawBitmap(pixels_, hdc, dst, src);
  }

  HRESULT PushIntoSink(IImageSink* sink) override {
    if (!sink) return E_POINTER;
    ImageInfo info;
    GetImageInfo(&info);
    HRESULT hr = sink->BeginSink(&info);
    if (Failed(hr)) {
      sink->EndSink(hr);
      return hr;
    }
    const RECT all{0, 0, int32_t(pixels_.width), int32_t(pixels_.height)};
    BitmapData data;
    data.width = pixels_.width;
    data.height = pixels_.height;
    data.stride = int32_t(pixels_.Stride());
    data.pixelFormat = PixelFormat::Bgra32;
    // Points into this object's own pixels, without a copy.
    data.scan0 = pixels_.bgra.data();
    hr = sink->PushPixelData(&all, &data, true);
    // EndSink also follows a failed push, whose error then wins over EndSink's own result.
    const HRESULT end = sink->EndSink(Failed(hr) ? hr : S_OK);
    return Failed(hr) ? hr : end;
  }

 private:
  Bitmap pixels_;
  Guid format_;
};

}  // namespace

HRESULT CreateBitmapImage(Bitmap&& pixels, const Guid& rawDataFormat, IImage** image) {
  if (!image) return E_POINTER;
  *image = new (std::nothrow) BitmapImage(std::move(pixels), rawDataFormat);
  return *image ? S_OK : E_OUTOFMEMORY;
}

}  // namespace plat::imaging
