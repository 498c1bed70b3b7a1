// DL_ReadFile and DL_ReadFileContents (the file read whole, then decoded
// from memory) on arbitrary file contents (TOC files, series indexes,
// compressed data). The first byte picks the buffer size a caller would use;
// the contents read also decodes into a buffer sized by the header.
#include <algorithm>
#include <cstring>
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
  std::fill(buffer.begin(), buffer.end(), uint8_t(0));
  sDL_FILE g;
  plat::CopyBounded(g.path, kDL_PATH_CHARS, u"\\f.dat");
  g.header.type = data[0] >> 4;
  g.data = buffer.data();
  g.capacity = static_cast<uint32_t>(buffer.size());
  DL_ReadFileContents(g, (data[0] & 8) != 0, (data[0] & 4) != 0);
  // Sized by the header, but only as far as the file could fill it.
  uint32_t length = 0;  // the header's, little-endian at offset 8
  if (size >= 1 + 32) std::memcpy(&length, data + 1 + 8, sizeof length);
  if (size >= 1 + 32 && length < (1u << 20)) {
    sDL_FILE h;
    plat::CopyBounded(h.path, kDL_PATH_CHARS, u"\\f.dat");
    std::vector<uint8_t> sized;
    DL_ReadFileContents(h, (data[0] & 8) != 0, false, &sized);
  }
  return 0;
}
