// The reader of DEVICE_ROOT/volumes.ini, which anyone with the device root
// can edit. Whatever it accepts must be a volume the layer can use (a
// top-level folder, a capacity, a block size that is a power of two), and
// what it writes back must read as the same volumes.
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/fs/path_resolver.h"
#include "platform/fs/volumes.h"

namespace {

bool Same(const std::vector<plat::fs::detail::VolumeConfig>& a,
          const std::vector<plat::fs::detail::VolumeConfig>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].name != b[i].name || a[i].capacity != b[i].capacity || a[i].blockSize != b[i].blockSize)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace plat::fs::detail;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::vector<VolumeConfig> volumes = ParseVolumesIni(text);
  for (const VolumeConfig& v : volumes) {
    std::vector<plat::WString> parts;
    if (!SplitPath(v.name, parts) || parts.size() != 1 || parts.front() != v.name) std::abort();
    if (v.capacity == 0) std::abort();
    if (v.blockSize == 0 || v.blockSize > (1u << 24) || (v.blockSize & (v.blockSize - 1)) != 0) std::abort();
  }
  if (!Same(ParseVolumesIni(FormatVolumesIni(volumes)), volumes)) std::abort();
  return 0;
}
