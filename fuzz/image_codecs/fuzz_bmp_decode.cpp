// BMP data through the factory, as the bridge hands over a screen capture.
#include "platform/image_codecs/imaging.h"

using namespace plat::imaging;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool initialised = Succeeded(Initialize());
  IImagingFactory* factory = nullptr;
  if (!initialised || Failed(CreateImagingFactory(&factory))) return 0;
  IImage* image = nullptr;
  if (Succeeded(factory->CreateImageFromBuffer(data, size, &image))) image->Release();
  factory->Release();
  return 0;
}
