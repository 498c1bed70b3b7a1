/*
 * Moves pictures between plain Bitmap values and the library's push interfaces. To read an image,
 * a sink allocates the caller's Bitmap when the push begins and then copies in each rectangle it
 * receives. To encode, the picture is wrapped as an image and pushed into an encoder's sink, and
 * the bytes are read back from a memory stream.
 */
#include "imaging_fixture.h"

#include <vector>

#include "platform/image_codecs/bitmap_image.h"

namespace imgtest {

namespace {

// Collects what an image pushes.
class CaptureSink final : public RefCountedObject<IImageSink> {
 public:
  explicit CaptureSink(Bitmap* out) : out_(out) {}
  HRESULT BeginSink(const ImageInfo* info) override {
    const HRESULT hr = AllocateBitmap(out_, info->width, info->height);
    out_->hasAlpha = (info->flags & kImageFlagHasAlpha) != 0;
    return hr;
  }
  HRESULT EndSink(HRESULT status) override { return status; }
  HRESULT PushPixelData(const plat::RECT* rect, const BitmapData* data, bool) override {
    for (int32_t y = rect->top; y < rect->bottom; ++y) {
      // The first row of data belongs to rect->top, not to row 0 of the picture. Four bytes per
      // pixel are copied, so the pushed pixels must be 32-bit.
      const auto* src = static_cast<const uint8_t*>(data->scan0) + (y - rect->top) * data->stride;
      std::copy(src, src + data->width * 4, out_->Row(uint32_t(y)) + rect->left * 4);
    }
    return S_OK;
  }
  HRESULT GetPropertyBuffer(uint32_t, void**) override { return E_NOTIMPL; }
  HRESULT PushPropertyItems(uint32_t, uint32_t, PropertyItem*, bool) override { return E_NOTIMPL; }

 private:
  // Borrowed: the Bitmap must outlive the sink.
  Bitmap* out_;
};

}  // namespace

HRESULT ImagingTest::PixelsOf(IImage* image, Bitmap* out) {
  auto* sink = new CaptureSink(out);
  const HRESULT hr = image->PushIntoSink(sink);
  sink->Release();
  return hr;
}

HRESULT ImagingTest::EncodeToMemory(const Guid& encoder, const Bitmap& picture, std::string* out,
                                    const EncoderParameters* params) {
  Bitmap copy = picture;
  IImage* image = nullptr;
  HRESULT hr = CreateBitmapImage(std::move(copy), kFormatMemoryBitmap, &image);
  if (Failed(hr)) return hr;
  IStream* stream = nullptr;
  hr = CreateStreamOnHGlobal(nullptr, true, &stream);
  IImageEncoder* enc = nullptr;
  IImageSink* sink = nullptr;
  if (Succeeded(hr)) hr = factory_->CreateImageEncoderToStream(encoder, stream, &enc);
  if (Succeeded(hr) && params) hr = enc->SetEncoderParameters(params);
  if (Succeeded(hr)) hr = enc->GetEncodeSink(&sink);
  if (Succeeded(hr)) hr = image->PushIntoSink(sink);
  if (Succeeded(hr)) {
    uint64_t size = 0;
    stream->GetSize(&size);
    out->resize(size_t(size));
    // Encoding leaves the position behind the written bytes; without the rewind the read would
    // miss them.
    stream->Seek(0, SeekOrigin::Set, nullptr);
    uint32_t read = 0;
    stream->Read(out->data(), uint32_t(size), &read);
  }
  SafeRelease(sink);
  SafeRelease(enc);
  SafeRelease(stream);
  image->Release();
  return hr;
}

}  // namespace imgtest
