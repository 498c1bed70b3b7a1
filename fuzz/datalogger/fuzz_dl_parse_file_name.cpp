// DL_ParseFileName on arbitrary wide names (two bytes per character).
#include <string>

#include "datalogger/file_names.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string name;
  // The low byte comes first, so hex 41 00 gives 'A'; an odd last byte is dropped, and the cap
  // leaves room for a terminator within kDL_PATH_CHARS.
  for (size_t i = 0; i + 1 < size && name.size() < kDL_PATH_CHARS - 1; i += 2)
    name.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
  uint32_t index = 0, measurement = 0;
  bool series = false;
  // The limits bind accepted names only.
  if (DL_ParseFileName(name.c_str(), &index, &measurement, &series) == RC_OK &&
      (index > kDL_MAX_RECORD_INDEX || measurement > kDL_MAX_SUB_INDEX))
    __builtin_trap();
  return 0;
}
