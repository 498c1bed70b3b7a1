/*
 * Gathers pushed pixels and properties, encodes them as one BMP, PNG or JPEG file in memory and
 * delivers it to a stream or a path. An encoder holds the target and the settings, which all its
 * sinks share, while each sink holds the pixels and properties of its own push. Pixels are
 * accepted only between BeginSink and EndSink, and EndSink hands everything gathered to the
 * encoder's Encode. A sink keeps a reference to its encoder, so it may outlive the caller's own.
 * Terminating the encoder also makes sinks already handed out fail when they end.
 */
#include "platform/image_codecs/encoder.h"

#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/fs/fs.h"
#include "platform/image_codecs/bitmap.h"
#include "platform/image_codecs/codecs.h"
#include "platform/image_codecs/exif.h"

namespace plat::imaging {

namespace {

// Property items come from the caller's memory: bound what one push may claim.
constexpr uint32_t kMaxPropertyItems = 256;

// A null stream selects path. The struct does not release the stream itself; the Encoder that owns
// it does.
struct Output {
  IStream* stream = nullptr;  // one reference, or
  WString path;               // an instrument path
};

// The sink's members are defined after Encoder because they call into it and need the complete
// type.
class Encoder;

class EncodeSink final : public RefCountedObject<IImageSink> {
 public:
  explicit EncodeSink(Encoder* encoder);
  ~EncodeSink() override;

  HRESULT BeginSink(const ImageInfo* info) override;
  HRESULT EndSink(HRESULT status) override;
  HRESULT PushPixelData(const RECT* rect, const BitmapData* data, bool lastPass) override;
  HRESULT GetPropertyBuffer(uint32_t totalSize, void** buffer) override;
  HRESULT PushPropertyItems(uint32_t count, uint32_t totalSize, PropertyItem* items,
                            bool iccProfileChanged) override;

 private:
  Encoder* encoder_;  // one reference
  // True from a successful BeginSink until EndSink; pixels_ has its dimensions only in that time.
  bool begun_ = false;
  Bitmap pixels_;
  std::vector<ExifProperty> properties_;
  // Callers hold raw pointers into these blocks, so each is allocated separately: growing the
  // vector moves the pointers, not the blocks.
  std::vector<std::unique_ptr<uint8_t[]>> propertyBuffers_;
};

class Encoder final : public RefCountedObject<IImageEncoder> {
 public:
  Encoder(EncoderKind kind, Output output) : kind_(kind), output_(std::move(output)) {}
  ~Encoder() override { SafeRelease(output_.stream); }

  HRESULT SetEncoderParameters(const EncoderParameters* parameters) override {
    if (!parameters) return E_POINTER;
    if (parameters->count > 64) return E_INVALIDARG;
    // Values are collected in locals and stored after the loop, so a bad second parameter does not
    // leave the first one applied.
    int quality = quality_;
    uint32_t bits = bitsPerPixel_;
    for (uint32_t i = 0; i < parameters->count; ++i) {
      const EncoderParameter& p = parameters->parameter[i];
      // A parameter meant for another format counts as unknown: a quality given to a PNG encoder
      // is skipped without looking at its type or value.
      const bool isQuality = p.guid == kEncoderQuality && kind_ == EncoderKind::Jpeg;
      const bool isDepth = p.guid == kEncoderColorDepth && kind_ == EncoderKind::Bmp;
      if (!isQuality && !isDepth) continue;
      if (p.type != kEncoderParameterValueTypeLong || p.numberOfValues != 1 || !p.value) {
        return E_INVALIDARG;
      }
      const int32_t v = *static_cast<const int32_t*>(p.value);
      if (isQuality) {
        if (v < 0 || v > 100) return E_INVALIDARG;
        quality = v;
      } else {
        if (v != 16 && v != 24) return E_INVALIDARG;
        bits = uint32_t(v);
      }
    }
    quality_ = quality;
    bitsPerPixel_ = bits;
    return S_OK;
  }

  HRESULT GetEncodeSink(IImageSink** sink) override {
    if (!sink) return E_POINTER;
    *sink = nullptr;
    if (terminated_) return E_WRONG_STATE;
    *sink = new (std::nothrow) EncodeSink(this);
    return *sink ? S_OK : E_OUTOFMEMORY;
  }

  HRESULT TerminateEncoder() override {
    terminated_ = true;
    SafeRelease(output_.stream);
    return S_OK;
  }

  // Lets the sink answer E_NOTIMPL to property calls for formats whose codec takes none.
  bool TakesProperties() const { return kind_ == EncoderKind::Jpeg; }

  HRESULT Encode(const Bitmap& pixels, const std::vector<ExifProperty>& properties) {
    // This has to precede any use of output_.stream, whose reference TerminateEncoder has given
    // up.
    if (terminated_) return E_WRONG_STATE;
    std::string file;
    HRESULT hr = S_OK;
    switch (kind_) {
      case EncoderKind::Bmp:
        hr = EncodeBmp(pixels, bitsPerPixel_, &file);
        break;
      case EncoderKind::Png:
        hr = EncodePng(pixels, &file);
        break;
      case EncoderKind::Jpeg: {
        std::string exif;
        // Without properties exif stays empty, and EncodeJpeg then writes no APP1 segment.
        if (!properties.empty()) hr = BuildExifApp1(properties, &exif);
        if (Succeeded(hr)) hr = EncodeJpeg(pixels, quality_, exif, &file);
        break;
      }
    }
    // The target has not been touched yet, so a codec failure writes nothing to it.
    if (Failed(hr)) return hr;
    if (output_.stream) {
      uint32_t written = 0;
      hr = output_.stream->Write(file.data(), uint32_t(file.size()), &written);
      // A short write counts as a failure, and the stream's own error code is replaced by
      // E_WRITE_FAILED.
      return Succeeded(hr) && written == file.size() ? S_OK : E_WRITE_FAILED;
    }
    return fs::WriteFileAtomic(output_.path, file.data(), file.size()) ? S_OK : E_WRITE_FAILED;
  }

 private:
  EncoderKind kind_;
  Output output_;
  int quality_ = kDefaultJpegQuality;
  uint32_t bitsPerPixel_ = 24;
  bool terminated_ = false;
};

EncodeSink::EncodeSink(Encoder* encoder) : encoder_(encoder) {
  encoder_->AddRef();
}
EncodeSink::~EncodeSink() {
  encoder_->Release();
}

HRESULT EncodeSink::BeginSink(const ImageInfo* info) {
  if (!info) return E_POINTER;
  if (begun_) return E_WRONG_STATE;
  // begun_ is set only after the allocation succeeds, so a failed BeginSink can be tried again.
  if (const HRESULT hr = AllocateBitmap(&pixels_, info->width, info->height); Failed(hr)) {
    return hr;
  }
  pixels_.hasAlpha = (info->flags & kImageFlagHasAlpha) != 0;
  begun_ = true;
  return S_OK;
}

HRESULT EncodeSink::PushPixelData(const RECT* rect, const BitmapData* data, bool) {
  if (!rect || !data || !data->scan0) return E_POINTER;
  if (!begun_) return E_WRONG_STATE;
  // Widened before subtracting: right 2147483647 and left -1 would overflow 32 bits.
  const int64_t w = int64_t(rect->right) - rect->left, h = int64_t(rect->bottom) - rect->top;
  // The block must match rect exactly and lie inside the image, since the copy below checks
  // nothing. As w is positive, the stride test also turns away negative strides.
  if (data->pixelFormat != PixelFormat::Bgra32 || rect->left < 0 || rect->top < 0 || w <= 0 || h <= 0 ||
      rect->right > int64_t(pixels_.width) || rect->bottom > int64_t(pixels_.height) || data->width != w ||
      data->height != h || data->stride < w * 4) {
    return E_INVALIDARG;
  }
  for (int64_t y = 0; y < h; ++y) {
    const auto* src = static_cast<const uint8_t*>(data->scan0) + y * data->stride;
    // For a rect with left 10, top 5, right 14 and bottom 7, two rows of 16 bytes go to rows 5 and
    // 6, starting at byte 40.
    std::copy(src, src + w * 4, pixels_.Row(uint32_t(rect->top + y)) + rect->left * 4);
  }
  return S_OK;
}

// The push's state is dropped whatever the outcome, so the sink can take a new push and pointers
// from GetPropertyBuffer become invalid. A failure status is returned as it came, without
// encoding.
HRESULT EncodeSink::EndSink(HRESULT status) {
  const bool begun = begun_;
  begun_ = false;
  HRESULT hr = status;
  if (Succeeded(status)) hr = begun ? encoder_->Encode(pixels_, properties_) : E_WRONG_STATE;
  pixels_ = Bitmap{};
  properties_.clear();
  propertyBuffers_.clear();
  return hr;
}

HRESULT EncodeSink::GetPropertyBuffer(uint32_t totalSize, void** buffer) {
  if (!buffer) return E_POINTER;
  *buffer = nullptr;
  if (!encoder_->TakesProperties()) return E_NOTIMPL;
  if (totalSize == 0 || totalSize > kMaxApp1Payload) return E_INVALIDARG;
  // The trailing parentheses zero the block, so the caller never sees stale memory.
  auto block = std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[totalSize]());
  if (!block) return E_OUTOFMEMORY;
  *buffer = block.get();
  propertyBuffers_.push_back(std::move(block));
  return S_OK;
}

HRESULT EncodeSink::PushPropertyItems(uint32_t count, uint32_t totalSize, PropertyItem* items, bool) {
  if (!encoder_->TakesProperties()) return E_NOTIMPL;
  if (count == 0) return S_OK;
  if (!items) return E_POINTER;
  // totalSize must at least cover the records: with 24-byte items on a 64-bit host, 3 items need
  // 72 bytes.
  if (count > kMaxPropertyItems || uint64_t(count) * sizeof(PropertyItem) > totalSize) {
    return E_INVALIDARG;
  }
  // Works on a copy that replaces properties_ only at the end, so one bad item rejects the whole
  // call and keeps the earlier items.
  std::vector<ExifProperty> merged = properties_;
  for (uint32_t i = 0; i < count; ++i) {
    const PropertyItem& item = items[i];
    if (item.length > kMaxApp1Payload || (item.length && !item.value)) return E_INVALIDARG;
    ExifProperty p;
    p.tag = item.id;
    p.type = item.type;
    p.value.assign(static_cast<const char*>(item.value), item.length);
    merged.push_back(std::move(p));
  }
  // Refuse now what could not be written at the end (bad types, too big).
  std::string trial;
  // The trial covers earlier items too, because the payload limit applies to their sum. Its result
  // is discarded; Encode builds the block again.
  if (const HRESULT hr = BuildExifApp1(merged, &trial); Failed(hr)) return hr;
  properties_ = std::move(merged);
  return S_OK;
}

}  // namespace

// *kind is written only when the result is true.
bool EncoderKindOf(const Guid& clsid, EncoderKind* kind) {
  if (clsid == kEncoderBmpClsid)
    *kind = EncoderKind::Bmp;
  else if (clsid == kEncoderJpegClsid)
    *kind = EncoderKind::Jpeg;
  else if (clsid == kEncoderPngClsid)
    *kind = EncoderKind::Png;
  else
    return false;
  return true;
}

HRESULT CreateEncoderToStream(EncoderKind kind, IStream* stream, IImageEncoder** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!stream) return E_INVALIDARG;
  // Encoder's constructor stores the pointer without adding a reference, while its destructor
  // releases one. The reference is therefore taken here and given back if the allocation fails.
  stream->AddRef();
  *out = new (std::nothrow) Encoder(kind, Output{stream, {}});
  if (!*out) stream->Release();
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT CreateEncoderToFile(EncoderKind kind, WStringView path, IImageEncoder** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // A path that would leave the device root, or names no file, fails here
  // rather than after the encoding work.
  std::filesystem::path host;
  // host serves only this check; the encoder keeps the instrument path and resolves it when it
  // writes.
  if (path.empty() || path.back() == u'\\' || path.back() == u'/' || !fs::ToHostPath(path, host)) {
    return E_INVALIDARG;
  }
  *out = new (std::nothrow) Encoder(kind, Output{nullptr, WString(path)});
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace plat::imaging
