/*
 * Wraps a decoded stream in a new CImage and uses up the caller's stream reference even when the
 * factory or the decoding fails.
 */
#include "toolkit/image_bridge/image_from_stream.h"

using namespace plat::imaging;

CImage* ImageFromStream(IStream* stream) {
  auto* result = new CImage;
  if (!stream) return result;
  IImagingFactory* factory = nullptr;
  if (Succeeded(CreateImagingFactory(&factory))) {
    IImage* image = nullptr;
    if (Succeeded(factory->CreateImageFromStream(stream, &image))) result->image = image;
    factory->Release();
  }
  stream->Release();
  return result;
}
