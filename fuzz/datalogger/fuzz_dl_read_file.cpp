// DL_ReadFile on arbitrary file contents (TOC files, series indexes,
// compressed data). The first byte picks the buffer size a caller would use.
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "datalogger/data_file.h"
#include "platform/fs/fs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    const auto root =
        std::filesystem::temp_directory_path() / ("ulmix-fuzz-dl-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "fs");
    plat::SetDeviceRoot(root);
    return true;
  }();
  (void)ready;
  if (size < 1) return 0;
  static const uint32_t kCapacities[] = {32, kDL_SERIES_INDEX_BYTES, kDL_TOC_ENTRIES_BYTES, 0};
  std::vector<uint8_t> buffer(kCapacities[data[0] % 4]);
  plat::fs::WriteFileAtomic(u"\\f.dat", data + 1, size - 1);
  sDL_FILE f;
  plat::CopyBounded(f.path, kDL_PATH_CHARS, u"\\f.dat");
  f.header.type = data[0] >> 4;
  f.data = buffer.data();
  f.capacity = static_cast<uint32_t>(buffer.size());
  DL_ReadFile(f, (data[0] & 8) != 0, (data[0] & 4) != 0);
  return 0;
}
