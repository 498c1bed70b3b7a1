// Images from the program's embedded resources.
#include <cstring>

#include "platform/image_codecs/program_resources.h"
#include "toolkit/image_bridge/image.h"
#include "toolkit/image_bridge/image_from_stream.h"
#include "toolkit/image_bridge/imaging_state.h"

using namespace plat::imaging;

// A failure on the way gives an empty CImage instead of nullptr, so the caller has an object to
// delete in every case.
CImage* LoadImageFromResource(uint32_t resourceId) {
  if (!Imaging().started) return new CImage;
  plat::ResourceView resource;
  if (!plat::FindProgramResource(resourceId, plat::RT_RCDATA, &resource)) return new CImage;
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, resource.size);
  if (!memory) return new CImage;
  std::memcpy(GlobalLock(memory), resource.data, resource.size);
  GlobalUnlock(memory);
  IStream* stream = nullptr;
  // Passing true hands the memory block to the stream, which frees it on its last release. Only a
  // failed creation leaves the block to be freed here.
  if (Failed(CreateStreamOnHGlobal(memory, true, &stream))) {
    GlobalFree(memory);
    return new CImage;
  }
  return ImageFromStream(stream);
}
