// DL_ReadFile on arbitrary file contents (TOC files, series indexes,
// compressed data). The first byte picks the buffer size a caller would use.
#include <algorithm>
#include <filesystem>
#include <vector>

#include "datalogger/data_file.h"
#include "fuzz/scratch_root.h"
#include "platform/fs/fs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path file = fuzzing::ScratchFsRoot("dl") / "f.dat";
  if (size < 1) return 0;
  // One buffer of each size, each exactly as large as the caller's (so a
  // write past it is still caught), kept between inputs: a TOC's buffer is
  // 480,000 bytes, and mapping that afresh for an input would cost more than
  // most reads. Cleared before each use, as a caller's new buffer would be.
  static const uint32_t kCapacities[] = {32, kDL_SERIES_INDEX_BYTES, kDL_TOC_ENTRIES_BYTES, 0};
  static std::vector<uint8_t> buffers[4] = {std::vector<uint8_t>(kCapacities[0]),
                                            std::vector<uint8_t>(kCapacities[1]),
                                            std::vector<uint8_t>(kCapacities[2]),
                                            {}};
  std::vector<uint8_t>& buffer = buffers[data[0] % 4];
  std::fill(buffer.begin(), buffer.end(), uint8_t(0));
  fuzzing::PutFile(file, data + 1, size - 1);
  sDL_FILE f;
  plat::CopyBounded(f.path, kDL_PATH_CHARS, u"\\f.dat");
  f.header.type = data[0] >> 4;
  f.data = buffer.data();
  f.capacity = static_cast<uint32_t>(buffer.size());
  DL_ReadFile(f, (data[0] & 8) != 0, (data[0] & 4) != 0);
  return 0;
}
