// The image bridge: the shell's only way to PNG, BMP and JPEG. It starts and
// ends the platform's imaging component, keeps decoded images behind
// CImage, draws them for the labels and saves them through encoders found
// by MIME type.
//
// Every operation does nothing (or gives none / 0 / false) while the
// component is not started. Failures are reported only as a false result or
// a CImage without image; nothing is logged. Window thread only.
#pragma once

#include <cstdint>

#include "platform/gui/drawing/gdi.h"
#include "platform/image_codecs/imaging.h"
#include "platform/text/text.h"

// A decoded image. Created with new by the operations below; its owner calls
// DestroyImage and then deletes it.
class CImage {
 public:
  plat::imaging::IImage* image = nullptr;  // one reference; none when loading failed
  int32_t cachedHeight = -1;               // -1: not asked yet
  int32_t cachedWidth = -1;
  plat::WString description;  // image description property when saved as JPEG
  plat::WString title;        // image title property when saved as JPEG
};

// Once per process: a second call without ImagingShutdown does nothing.
// Looks up the JPEG, PNG and BMP encoders.
void ImagingStartup();
void ImagingShutdown();

// The class identifier of the first encoder whose MIME type equals mimeType
// exactly (case-sensitive). S_OK when found, S_FALSE (classId unchanged)
// when not, a failure status when the component could not be asked.
plat::imaging::HRESULT FindEncoderClsid(const char16_t* mimeType, plat::imaging::Guid* classId);

// A CImage of the program's PNG resource (raw data type); without image
// when there is none or it does not decode.
CImage* LoadImageFromResource(uint32_t resourceId);
// A copy of (0, 0, width, height) of the device context, taken now.
CImage* CreateImageFromDc(plat::HDC hdc, int32_t width, int32_t height);
// The region as a BMP file in a memory stream (positioned after its data):
// 16 bits per pixel as 5-6-5 bit fields, anything else as 24 bits. None
// when not started or the region could not be copied. The caller releases it.
plat::imaging::IStream* CreateBmpStreamFromDc(plat::HDC hdc, int32_t x, int32_t y, int32_t width,
                                              int32_t height, int32_t bitsPerPixel);

// Natural size, read once and cached; 0 without image.
int32_t GetImageWidth(CImage* image);
int32_t GetImageHeight(CImage* image);
void DrawImageAt(CImage* image, plat::HDC hdc, int32_t x, int32_t y);
void DrawImageStretched(CImage* image, plat::HDC hdc, int32_t x, int32_t y, int32_t width, int32_t height);

// Encodes into the file (or, without one, the stream) with the encoder;
// writeProperties adds title and description. True when the image and the
// properties were written.
bool SaveImage(CImage* image, const char16_t* fileName, plat::imaging::IStream* stream,
               const plat::imaging::Guid& encoderClassId, bool writeProperties,
               const plat::imaging::EncoderParameters* parameters);
// BMP without properties.
bool SaveImageAsBmp(CImage* image, const char16_t* fileName);
// JPEG of quality 80 with the title and description, when set.
bool SaveImageAsJpeg(CImage* image, const char16_t* fileName);

// Releases the decoded image and the texts; the caller then deletes it.
void DestroyImage(CImage* image);
