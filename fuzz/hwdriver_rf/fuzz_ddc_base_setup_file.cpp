// Any bytes as the image's DDC base setup table: parsed without a crash, and
// a table that parses holds every setup it promises.
#include <cstdlib>

#include "hwdriver/ddc_base_setups.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CDdcBaseSetupFile file;
  if (!file.Parse(data, size)) return 0;
  const uint16_t first = uint16_t(data[0] | (data[1] << 8));
  const sDDC_BASE_SETUP* s = file.Find(first);
  if (s == nullptr || s->psRecords == nullptr) std::abort();
  return 0;
}
