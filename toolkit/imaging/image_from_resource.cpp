// Images from the program's embedded resources.
#include <cstring>

#include "platform/imaging/program_resources.h"
#include "toolkit/imaging/image.h"
#include "toolkit/imaging/imaging_state.h"

using namespace plat::imaging;

CImage* LoadImageFromResource(uint32_t resourceId) {
  auto* result = new CImage;
  if (!Imaging().started) return result;
  plat::ResourceView resource;
  if (!plat::FindProgramResource(resourceId, plat::RT_RCDATA, &resource)) return result;

  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, resource.size);
  if (!memory) return result;
  std::memcpy(GlobalLock(memory), resource.data, resource.size);
  GlobalUnlock(memory);
  IStream* stream = nullptr;
  if (Failed(CreateStreamOnHGlobal(memory, true, &stream))) {
    GlobalFree(memory);
    return result;
  }
  IImagingFactory* factory = nullptr;
  if (Succeeded(CreateImagingFactory(&factory))) {
    IImage* image = nullptr;
    if (Succeeded(factory->CreateImageFromStream(stream, &image))) result->image = image;
    factory->Release();
  }
  stream->Release();
  return result;
}
