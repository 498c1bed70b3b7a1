// The INI reader on arbitrary bytes: every callback string must be readable.
#include <cstddef>
#include <cstdint>

#include "common/ini_reader.h"
#include "platform/text/text.h"

static int Touch(const char16_t* s, const char16_t* k, const char16_t* v, const bool* q, void* sum) {
  *static_cast<size_t*>(sum) += plat::WStrLen(s) + plat::WStrLen(k) + plat::WStrLen(v) + *q;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CIniMemorySource source(data, size);
  size_t sum = 0;
  COMMON_IniReadQuotedFrom(source, &Touch, 256, &sum);
  return 0;
}
