// Start-up and shutdown of the imaging component and the encoder lookup.
#include "toolkit/image_bridge/imaging_state.h"

#include "toolkit/image_bridge/image.h"

using namespace plat::imaging;

ImagingState& Imaging() {
  static ImagingState state;
  return state;
}

void ImagingStartup() {
  ImagingState& s = Imaging();
  if (s.started) return;
  // S_FALSE (already initialised in this process) counts as success too.
  if (Failed(Initialize())) return;
  s.started = true;
  s.jpegEncoder = s.pngEncoder = s.bmpEncoder = kGuidNull;
  FindEncoderClsid(u"image/jpeg", &s.jpegEncoder);
  FindEncoderClsid(u"image/png", &s.pngEncoder);
  FindEncoderClsid(u"image/bmp", &s.bmpEncoder);
}

void ImagingShutdown() {
  ImagingState& s = Imaging();
  // Only a started component holds a use of the library to give back.
  if (s.started) Uninitialize();
  s.started = false;
}

HRESULT FindEncoderClsid(const char16_t* mimeType, Guid* classId) {
  if (!mimeType || !classId) return E_POINTER;
  IImagingFactory* factory = nullptr;
  HRESULT hr = CreateImagingFactory(&factory);
  if (Failed(hr)) return hr;
  uint32_t count = 0;
  ImageCodecInfo* infos = nullptr;
  hr = factory->GetInstalledEncoders(&count, &infos);
  if (Failed(hr)) {
    factory->Release();
    return hr;
  }
  hr = S_FALSE;  // no match: classId stays as it was
  for (uint32_t i = 0; i < count; ++i) {
    if (infos[i].mimeType && std::u16string_view(infos[i].mimeType) == mimeType) {
      *classId = infos[i].clsid;
      hr = S_OK;
      break;
    }
  }
  TaskMemFree(infos);
  factory->Release();
  return hr;
}
