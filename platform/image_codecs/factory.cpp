// The imaging factory, the library's use count and the task allocator.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/image_codecs/bitmap_image.h"
#include "platform/image_codecs/codecs.h"
#include "platform/image_codecs/encoder.h"
#include "platform/image_codecs/imaging.h"

namespace plat::imaging {

namespace {

// Atomic because threads share it. Uninitialize keeps it from dropping below zero.
std::atomic<int32_t> g_initCount{0};

struct EncoderEntry {
  Guid clsid;
  Guid format;
  const char16_t* name;
  const char16_t* description;
  const char16_t* extensions;
  const char16_t* mimeType;
};
// Each clsid here must also be known to EncoderKindOf, or a listed encoder could not be created.
// GetInstalledEncoders reports the entries in this order.
constexpr EncoderEntry kEncoders[] = {
    {kEncoderBmpClsid, kFormatBmp, u"Built-in BMP Codec", u"BMP", u"*.BMP;*.DIB", u"image/bmp"},
    {kEncoderJpegClsid, kFormatJpeg, u"Built-in JPEG Codec", u"JPEG", u"*.JPG;*.JPEG;*.JPE", u"image/jpeg"},
    {kEncoderPngClsid, kFormatPng, u"Built-in PNG Codec", u"PNG", u"*.PNG", u"image/png"},
};
constexpr uint32_t kEncoderFlags = 0x1 /* encoder */ | 0x10000 /* built in */;

// The signature alone picks the decoder and the format recorded in the image. JPEG has an encoder
// but no decoder here, so JPEG data ends in E_IMAGE_FORMAT.
HRESULT Decode(const uint8_t* data, size_t size, IImage** image) {
  if (!image) return E_POINTER;
  *image = nullptr;
  // Null data is let through with size 0, because an empty vector's data() may be null.
  if (!data && size) return E_POINTER;
  Bitmap pixels;
  HRESULT hr;
  Guid format;
  if (HasPngSignature(data, size)) {
    hr = DecodePng(data, size, &pixels);
    format = kFormatPng;
  } else if (HasBmpSignature(data, size)) {
    hr = DecodeBmp(data, size, &pixels);
    format = kFormatBmp;
  } else {
    return E_IMAGE_FORMAT;
  }
  if (Failed(hr)) return hr;
  return CreateBitmapImage(std::move(pixels), format, image);
}

class ImagingFactory final : public RefCountedObject<IImagingFactory> {
 public:
  HRESULT CreateImageFromStream(IStream* stream, IImage** image) override {
    if (!image) return E_POINTER;
    *image = nullptr;
    if (!stream) return E_INVALIDARG;
    uint64_t size = 0;
    if (HRESULT hr = stream->GetSize(&size); Failed(hr)) return hr;
    // Checked before the buffer is sized, so a stream reporting a huge length costs no memory.
    if (size > kMaxGlobalBlock) return E_IMAGE_TOO_LARGE;
    std::vector<uint8_t> data;
    try {
      data.resize(size_t(size));
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    uint32_t read = 0;
    if (HRESULT hr = stream->Seek(0, SeekOrigin::Set, nullptr); Failed(hr)) return hr;
    if (HRESULT hr = stream->Read(data.data(), uint32_t(size), &read); Failed(hr)) return hr;
    // After a short read the buffer's tail would still be zeros, so it is not handed to the
    // decoder.
    if (read != size) return E_IMAGE_CORRUPT;
    return Decode(data.data(), data.size(), image);
  }

  HRESULT CreateImageFromBuffer(const void* data, size_t size, IImage** image) override {
    return Decode(static_cast<const uint8_t*>(data), size, image);
  }

  HRESULT CreateImageEncoderToStream(const Guid& encoder, IStream* stream, IImageEncoder** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    EncoderKind kind;
    // kind is uninitialised until EncoderKindOf returns true, so nothing may use it before this
    // check.
    if (!EncoderKindOf(encoder, &kind)) return E_INVALIDARG;
    return CreateEncoderToStream(kind, stream, out);
  }

  HRESULT CreateImageEncoderToFile(const Guid& encoder, const WChar* fileName, IImageEncoder** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    EncoderKind kind;
    if (!fileName || !EncoderKindOf(encoder, &kind)) return E_INVALIDARG;
    return CreateEncoderToFile(kind, WStringView(fileName, WStrLen(fileName, 4096)), out);
  }

  HRESULT GetInstalledEncoders(uint32_t* count, ImageCodecInfo** infos) override {
    if (!count || !infos) return E_POINTER;
    *count = 0;
    *infos = nullptr;
    // One block: the records, then their strings.
    constexpr size_t n = std::size(kEncoders);
    // Counts every string with its terminator. The PNG entry needs 19 + 4 + 6 + 10 = 39
    // characters, or 78 bytes. A string field added to the records must be added to this loop too,
    // or place would write past the block.
    size_t chars = 0;
    for (const EncoderEntry& e : kEncoders) {
      for (const char16_t* s : {e.name, e.description, e.extensions, e.mimeType}) {
        chars += std::char_traits<char16_t>::length(s) + 1;
      }
    }
    void* block = TaskMemAlloc(n * sizeof(ImageCodecInfo) + chars * sizeof(char16_t));
    if (!block) return E_OUTOFMEMORY;
    auto* records = static_cast<ImageCodecInfo*>(block);
    // The records come first because their pointers need the stricter alignment; the text can
    // start right behind them.
    auto* text = reinterpret_cast<char16_t*>(records + n);
    // Copies a string with its terminator and returns the copy's address. text is captured by
    // reference, so each call continues where the last one stopped.
    auto place = [&text](const char16_t* s) {
      const size_t len = std::char_traits<char16_t>::length(s) + 1;
      std::memcpy(text, s, len * sizeof(char16_t));
      const char16_t* at = text;
      text += len;
      return at;
    };
    for (size_t i = 0; i < n; ++i) {
      // The block holds n records and their strings (the analyzer does not see TaskMemAlloc's size).
      ImageCodecInfo* r = new (&records[i]) ImageCodecInfo;  // NOLINT(clang-analyzer-cplusplus.PlacementNew)
      r->clsid = kEncoders[i].clsid;
      r->formatId = kEncoders[i].format;
      r->codecName = place(kEncoders[i].name);
      r->formatDescription = place(kEncoders[i].description);
      r->filenameExtension = place(kEncoders[i].extensions);
      r->mimeType = place(kEncoders[i].mimeType);
      r->flags = kEncoderFlags;
      r->version = 1;
    }
    *count = uint32_t(n);
    *infos = records;
    return S_OK;
  }
};

}  // namespace

HRESULT Initialize() {
  // fetch_add returns the count before the call: the first caller sees 0 and gets S_OK, the next
  // sees 1 and gets S_FALSE.
  return g_initCount.fetch_add(1, std::memory_order_acq_rel) == 0 ? S_OK : S_FALSE;
}

void Uninitialize() {
  int32_t n = g_initCount.load(std::memory_order_acquire);
  // A surplus call at 0 changes nothing. With a plain decrement the count would become -1, and the
  // next Initialize would only bring it back to 0, still uninitialised. A failed exchange reloads
  // n, so the test against 0 is repeated on the current value.
  while (n > 0 && !g_initCount.compare_exchange_weak(n, n - 1, std::memory_order_acq_rel)) {
  }
}

bool IsInitialized() {
  return g_initCount.load(std::memory_order_acquire) > 0;
}

HRESULT CreateImagingFactory(IImagingFactory** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  // Tested only here: the factory's methods do not look at the count again.
  if (!IsInitialized()) return E_NOT_INITIALIZED;
  *factory = new (std::nothrow) ImagingFactory;
  return *factory ? S_OK : E_OUTOFMEMORY;
}

void* TaskMemAlloc(size_t size) {
  // malloc(0) may return null, which callers would take for a lack of memory.
  return std::malloc(size ? size : 1);
}
// Null is allowed, as free ignores it. No destructors run, so blocks may hold only plain data such
// as ImageCodecInfo records.
void TaskMemFree(void* block) {
  std::free(block);
}

}  // namespace plat::imaging
