// Images from the program's embedded resources.
#include <cstring>

#include "platform/imaging/program_resources.h"
#include "toolkit/imaging/image.h"
#include "toolkit/imaging/image_from_stream.h"
#include "toolkit/imaging/imaging_state.h"

using namespace plat::imaging;

// Each early exit returns an empty CImage instead of null, so the caller has an object to delete
// in every case.
CImage* LoadImageFromResource(uint32_t resourceId) {
  if (!Imaging().started) return new CImage;
  plat::ResourceView resource;
  if (!plat::FindProgramResource(resourceId, plat::RT_RCDATA, &resource)) return new CImage;
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, resource.size);
  if (!memory) return new CImage;
  std::memcpy(GlobalLock(memory), resource.data, resource.size);
  GlobalUnlock(memory);
  IStream* stream = nullptr;
  // With true the stream owns the block and frees it on its last release; only a failed creation
  // leaves it to us.
  if (Failed(CreateStreamOnHGlobal(memory, true, &stream))) {
    GlobalFree(memory);
    return new CImage;
  }
  return ImageFromStream(stream);
}
