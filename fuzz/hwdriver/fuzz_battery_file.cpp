// The battery capacity file reader and the lookup on whatever it loaded.
#include <filesystem>

#include "hwdriver/battery.h"
#include "platform/fs/fs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool rooted = [] {
    const auto root = std::filesystem::temp_directory_path() / "ulmix-fuzz-bci";
    std::filesystem::create_directories(root / "fs");
    plat::fs::SetDeviceRoot(root);
    return true;
  }();
  (void)rooted;
  plat::fs::WriteFileAtomic(u"\\f.bci", data, size);
  GetBattIniFile(u"\\f.bci");
  uint16_t capacity = 0;
  for (float v : {0.0f, 6.9f, 7.7f, 9.0f}) GetBatteryState(v, 20.0f, &capacity);
  return 0;
}
