// PNG data through a memory stream and the factory, as the bridge loads
// its resources.
#include <cstring>

#include "platform/image_codecs/imaging.h"

using namespace plat::imaging;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool initialised = Succeeded(Initialize());
  IImagingFactory* factory = nullptr;
  if (!initialised || Failed(CreateImagingFactory(&factory))) return 0;
  IStream* stream = nullptr;
  uint32_t written = 0;
  if (Succeeded(CreateStreamOnHGlobal(nullptr, true, &stream))) {
    stream->Write(data, uint32_t(size), &written);
    IImage* image = nullptr;
    if (Succeeded(factory->CreateImageFromStream(stream, &image))) image->Release();
    stream->Release();
  }
  factory->Release();
  return 0;
}
