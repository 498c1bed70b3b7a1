// Input and format both come from the fuzzer (split at the first 0 byte);
// the targets are fixed, bounded and of every kind.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/text/format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  const size_t split = all.find('\0');
  const std::string_view fmt = all.substr(0, split);
  const std::string_view input = split == std::string_view::npos ? std::string_view() : all.substr(split + 1);
  uint16_t u16 = 0;
  int32_t i32 = 0;
  uint64_t u64 = 0;
  double d = 0;
  float f = 0;
  char16_t w[8];
  char n[4];
  plat::ScanNarrow(input, fmt, &u16, &i32, plat::ScanText{w, 8}, &d, plat::ScanNarrowText{n, 4}, &f, &u64);
  plat::Scan(plat::Cp1252ToWide(input), plat::Cp1252ToWide(fmt), plat::ScanNarrowText{n, 4}, &u16, &d,
             plat::ScanText{w, 8});
  return 0;
}
