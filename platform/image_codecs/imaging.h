// The imaging component: decodes PNG and BMP data from memory into images,
// encodes images as BMP, JPEG (quality 0-100, text properties as EXIF) and
// PNG into a memory stream or a file of the instrument's file system.
//
// It is shaped like the component the toolkit's image bridge was written
// against: a factory, images, encoders and sinks, all reference counted
// (Release drops one reference; the creator gets one). Results are HRESULT
// values (status.h).
//
// Pushing an image into an encoder's sink is what encodes it: the sink
// collects the pixels and, at EndSink with success, writes the whole file
// at once (files through a temporary file and a rename, so a failed
// encoding never leaves half a picture). Images are decoded completely when
// they are created, so corrupt, truncated and oversized data fail at once.
//
// Threads: objects are not shared between threads; the library's
// initialisation count is.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/gui/drawing/gdi.h"
#include "platform/image_codecs/guid.h"
#include "platform/image_codecs/status.h"
#include "platform/image_codecs/stream.h"
#include "platform/text/text.h"

namespace plat::imaging {

// Upper bounds of a decoded image: data claiming more fails with
// E_IMAGE_TOO_LARGE before anything is allocated for its pixels.
constexpr uint32_t kMaxImageSide = 16384;
constexpr uint64_t kMaxImagePixels = uint64_t(1) << 22;  // 16 MiB of 32-bit pixels

enum class PixelFormat : uint32_t {
  Unknown = 0,
  Bgr24 = 1,   // bytes blue, green, red (an opaque image's native form)
  Bgra32 = 2,  // bytes blue, green, red, alpha (not premultiplied)
};

constexpr uint32_t kImageFlagHasAlpha = 0x2;

struct ImageInfo {
  Guid rawDataFormat;  // kFormatPng, kFormatBmp, ...
  PixelFormat pixelFormat = PixelFormat::Unknown;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t flags = 0;  // kImageFlag*
};

// A block of pixels handed to a sink: top-down rows of stride bytes.
struct BitmapData {
  uint32_t width = 0;
  uint32_t height = 0;
  int32_t stride = 0;
  PixelFormat pixelFormat = PixelFormat::Unknown;
  const void* scan0 = nullptr;
};

// A metadata item (EXIF tag). value points to length bytes owned by the
// caller; the sink copies them.
struct PropertyItem {
  uint32_t id = 0;
  uint32_t length = 0;
  uint16_t type = 0;  // kPropertyType*
  void* value = nullptr;
};
constexpr uint16_t kPropertyTypeByte = 1;
constexpr uint16_t kPropertyTypeAscii = 2;
constexpr uint16_t kPropertyTypeShort = 3;
constexpr uint16_t kPropertyTypeLong = 4;
constexpr uint16_t kPropertyTypeRational = 5;
constexpr uint16_t kPropertyTypeUndefined = 7;
constexpr uint16_t kPropertyTypeSLong = 9;
constexpr uint16_t kPropertyTypeSRational = 10;

// Encoder parameters: a count followed by that many parameters (allocate
// sizeof(EncoderParameters) + (count - 1) * sizeof(EncoderParameter)).
struct EncoderParameter {
  Guid guid;
  uint32_t numberOfValues = 0;
  uint32_t type = 0;  // kEncoderParameterValueType*
  void* value = nullptr;
};
struct EncoderParameters {
  uint32_t count = 0;
  EncoderParameter parameter[1];
};
constexpr uint32_t kEncoderParameterValueTypeLong = 4;

// One installed encoder. The strings live in the same block as the records
// (GetInstalledEncoders), so one TaskMemFree releases everything.
struct ImageCodecInfo {
  Guid clsid;
  Guid formatId;
  const WChar* codecName = nullptr;
  const WChar* formatDescription = nullptr;
  const WChar* filenameExtension = nullptr;
  const WChar* mimeType = nullptr;
  uint32_t flags = 0;
  uint32_t version = 0;
};

class IImageSink : public IRefCounted {
 public:
  // Starts a push of the image info describes; its pixels follow as
  // Bgra32 rows.
  virtual HRESULT BeginSink(const ImageInfo* info) = 0;
  // Ends the push. With a success status the sink completes its work (an
  // encoder writes its output) and returns whether that succeeded.
  virtual HRESULT EndSink(HRESULT status) = 0;
  // Rows rect (image coordinates) of the pushed image.
  virtual HRESULT PushPixelData(const RECT* rect, const BitmapData* data, bool lastPass) = 0;
  // A buffer of totalSize bytes owned by the sink until the push ends, for
  // the caller to lay out property items in.
  virtual HRESULT GetPropertyBuffer(uint32_t totalSize, void** buffer) = 0;
  virtual HRESULT PushPropertyItems(uint32_t count, uint32_t totalSize, PropertyItem* items,
                                    bool iccProfileChanged) = 0;
};

class IImage : public IRefCounted {
 public:
  virtual HRESULT GetImageInfo(ImageInfo* info) = 0;
  // Draws the image (or the part src of it, in image pixels; null = all)
  // scaled into dst of the device context, blending by its alpha.
  virtual HRESULT Draw(HDC hdc, const RECT* dst, const RECT* src) = 0;
  // Pushes the whole image into a sink (BeginSink, the pixels, EndSink).
  virtual HRESULT PushIntoSink(IImageSink* sink) = 0;
};

class IImageEncoder : public IRefCounted {
 public:
  // Unknown parameters are ignored; a known one with a wrong type, count or
  // range fails with E_INVALIDARG and changes nothing.
  virtual HRESULT SetEncoderParameters(const EncoderParameters* parameters) = 0;
  // The sink to push the image into (one reference for the caller).
  virtual HRESULT GetEncodeSink(IImageSink** sink) = 0;
  // Ends the encoder's use; later pushes fail.
  virtual HRESULT TerminateEncoder() = 0;
};

class IImagingFactory : public IRefCounted {
 public:
  // Decodes the stream's whole content from its start, whatever its
  // current position (so a stream just written can be handed over as is).
  virtual HRESULT CreateImageFromStream(IStream* stream, IImage** image) = 0;
  virtual HRESULT CreateImageFromBuffer(const void* data, size_t size, IImage** image) = 0;
  virtual HRESULT CreateImageEncoderToStream(const Guid& encoder, IStream* stream, IImageEncoder** out) = 0;
  // fileName is an instrument path; it must lie inside the device root.
  virtual HRESULT CreateImageEncoderToFile(const Guid& encoder, const WChar* fileName,
                                           IImageEncoder** out) = 0;
  // *infos is one TaskMemAlloc block for the caller to TaskMemFree.
  virtual HRESULT GetInstalledEncoders(uint32_t* count, ImageCodecInfo** infos) = 0;
};

// The library's use count, process-wide: S_OK for the first Initialize,
// S_FALSE when already initialised; each successful call needs one
// Uninitialize.
HRESULT Initialize();
void Uninitialize();
bool IsInitialized();

// A new factory (E_NOT_INITIALIZED before Initialize).
HRESULT CreateImagingFactory(IImagingFactory** factory);

// The task allocator: blocks the component hands out are freed with it.
void* TaskMemAlloc(size_t size);
void TaskMemFree(void* block);

}  // namespace plat::imaging
