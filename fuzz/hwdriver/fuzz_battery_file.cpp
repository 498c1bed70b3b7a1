// The battery capacity file reader and the lookup on whatever it loaded.
#include <filesystem>

#include "fuzz/scratch_root.h"
#include "hwdriver/battery.h"
#include "platform/fs/fs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path file = fuzzing::ScratchFsRoot("bci") / "f.bci";
  fuzzing::PutFile(file, data, size);
  GetBattIniFile(u"\\f.bci");
  uint16_t capacity = 0;
  for (float v : {0.0f, 6.9f, 7.7f, 9.0f}) GetBatteryState(v, 20.0f, &capacity);
  return 0;
}
