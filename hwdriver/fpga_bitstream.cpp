#include "hwdriver/fpga_bitstream.h"

#include <algorithm>

namespace {

// The text of a tag for display: its 2-byte big-endian length, cut to the
// buffer and to its terminating NUL (the vendor writes the NUL into the length).
std::string_view TagText(const uint8_t* data, size_t size, size_t tagPos) {
  const size_t textStart = tagPos + 3;
  if (textStart > size) return {};
  const size_t declared = (size_t{data[tagPos + 1]} << 8) | data[tagPos + 2];
  size_t n = std::min(declared, size - textStart);
  const char* text = reinterpret_cast<const char*>(data + textStart);
  for (size_t i = 0; i < n; ++i) {
    if (text[i] == '\0') {
      n = i;
      break;
    }
  }
  return {text, n};
}

}  // namespace

eReturnCode FPGA_ParseBitstreamHeader(const uint8_t* data, size_t size, sFPGA_BITSTREAM_INFO* info) {
  *info = sFPGA_BITSTREAM_INFO{};
  uint32_t skipped = 0;
  size_t pos = 0;
  while (pos < size) {
    const uint8_t b = data[pos];
    if (b == 'e') break;
    if (b >= 'a' && b <= 'd') {
      const int tag = b - 'a';
      info->abTagFound[tag] = true;
      info->astrText[tag] = TagText(data, size, pos);
      pos += 3;
      continue;
    }
    ++pos;
    if (++skipped > kFPGA_MAX_SKIPPED_HEADER_BYTES) return RC_ARGUMENT;
  }
  if (pos >= size) return RC_GENERAL;  // no 'e' tag before the end of the file
  for (bool found : info->abTagFound) {
    if (!found) return RC_GENERAL;
  }
  if (size - pos < 5) return RC_GENERAL;  // length field cut off
  info->ulDeclaredLength = (uint32_t{data[pos + 1]} << 24) | (uint32_t{data[pos + 2]} << 16) |
                           (uint32_t{data[pos + 3]} << 8) | data[pos + 4];
  info->nBitstreamOffset = pos + 5;
  const size_t available = size - info->nBitstreamOffset;
  info->ulAvailableLength = static_cast<uint32_t>(std::min<size_t>(available, info->ulDeclaredLength));
  return RC_OK;
}
