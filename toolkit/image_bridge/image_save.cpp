// Saving a CImage through an encoder, with parameters and text properties.
#include <new>

#include "toolkit/image_bridge/image.h"
#include "toolkit/image_bridge/imaging_state.h"
#include "toolkit/image_bridge/property_queue.h"

using namespace plat::imaging;

namespace {
constexpr int32_t kScreenshotJpegQuality = 80;
}

// The file name wins when both targets are given. Encoder, parameters, sink, properties and pixels
// follow in that order, and each early exit releases what was created up to then.
bool SaveImage(CImage* image, const char16_t* fileName, IStream* stream, const Guid& encoderClassId,
               bool writeProperties, const EncoderParameters* parameters) {
  if (!image || !image->image) return false;
  IImagingFactory* factory = nullptr;
  if (Failed(CreateImagingFactory(&factory))) return false;
  IImageEncoder* encoder = nullptr;
  // This value stands when there is neither a file name nor a stream, so the call ends in the
  // failure branch below.
  HRESULT hr = E_INVALIDARG;
  if (fileName) {
    hr = factory->CreateImageEncoderToFile(encoderClassId, fileName, &encoder);
  } else if (stream) {
    hr = factory->CreateImageEncoderToStream(encoderClassId, stream, &encoder);
  }
  if (Failed(hr)) {
    factory->Release();
    return false;
  }
  if (parameters) encoder->SetEncoderParameters(parameters);  // result not used
  IImageSink* sink = nullptr;
  if (Failed(encoder->GetEncodeSink(&sink))) {
    encoder->Release();
    factory->Release();
    return false;
  }
  bool propertiesOk = true;
  if (writeProperties) {
    // Both texts are queued and flushed before the pixels are pushed, so the sink has them ahead
    // of the image data. Flushing at once also keeps them out of the next save, because the queue
    // is shared by the process.
    QueueTextProperty(kPropertyTagImageTitle, image->title);
    QueueTextProperty(kPropertyTagImageDescription, image->description);
    propertiesOk = Succeeded(FlushProperties(sink));
  }
  // The pixels are pushed even if the properties failed, so false can be returned although image
  // data was written.
  const HRESULT pushed = image->image->PushIntoSink(sink);
  sink->Release();
  encoder->Release();
  factory->Release();
  return Succeeded(pushed) && propertiesOk;
}

bool SaveImageAsBmp(CImage* image, const char16_t* fileName) {
  // The encoder ids are looked up at start-up, so they are of use only once the component is
  // started.
  if (!Imaging().started || !image || !image->image) return false;
  return SaveImage(image, fileName, nullptr, Imaging().bmpEncoder, false, nullptr);
}

bool SaveImageAsJpeg(CImage* image, const char16_t* fileName) {
  if (!Imaging().started || !image || !image->image) return false;
  void* block = TaskMemAlloc(sizeof(EncoderParameters));
  if (!block) return false;
  auto* list = new (block) EncoderParameters;
  int32_t quality = kScreenshotJpegQuality;
  list->count = 1;
  list->parameter[0].guid = kEncoderQuality;
  list->parameter[0].numberOfValues = 1;
  list->parameter[0].type = kEncoderParameterValueTypeLong;
  // The list points at the local variable, which outlives the SaveImage call that reads it.
  list->parameter[0].value = &quality;
  const bool ok = SaveImage(image, fileName, nullptr, Imaging().jpegEncoder, true, list);
  TaskMemFree(list);
  return ok;
}
