// The voltage-limit list parser.
#include <cstring>

#include "hwdriver/voltage_test.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char16_t list[260] = {};
  // At most 259 of the 260 units are filled, so the zeroed last one always ends the list.
  const size_t n = size / 2 < 259 ? size / 2 : 259;
  std::memcpy(list, data, n * 2);
  sHWD_VOLTAGE_LIMIT e;
  for (int i = 0; i < 9 && HWD_VoltageLimitGet(list, i, &e); ++i) {
  }
  return 0;
}
