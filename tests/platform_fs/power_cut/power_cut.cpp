#include "tests/platform_fs/power_cut/power_cut.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "platform/fs/fs.h"

namespace fstest {

bool ArmPowerCutFromEnvironment() {
  const char* text = std::getenv("ULMIX_FS_CUT_AFTER_WRITES");
  if (text == nullptr || *text == '\0') return false;
  char* end = nullptr;
  const unsigned long long cut = std::strtoull(text, &end, 10);
  if (end == nullptr || *end != '\0' || cut == 0) return false;
  // Ordinals count from the process start, whoever installed a hook before.
  plat::fs::SetWriteHook([cut](uint64_t ordinal, plat::WStringView) {
    if (ordinal == cut) ::_exit(137);
  });
  return true;
}

}  // namespace fstest
