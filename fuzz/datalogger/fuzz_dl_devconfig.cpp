// DevConfig.ini text into an identity record: every field stays terminated.
#include "datalogger/dev_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sDEVICE_IDENTITY record{};
  DL_ParseDevConfIni(data, size, &record);
  if (record.wstrProductIdentifier[15] || record.wstrProductId[15] || record.wstrSerialNo[15])
    __builtin_trap();
  if (record.sCalDate.day == 0 || record.sCalDate.month == 0) __builtin_trap();
  return 0;
}
