// The command line the shell gives the firmware: " %lu,%s,%s", the shell's
// main window handle, the self-test verdict and the registry-record verdict.
// It comes from another program, so it is parsed strictly and bounded.
#pragma once

#include <cstdint>
#include <string>

#include "platform/text/text.h"

namespace modules {

struct FirmwareCommandLine {
  uint32_t shellWindow = 0;
  std::u16string selfTestVerdict;  // at most 29 characters
  std::u16string recordVerdict;
};

// False for anything but an optional run of spaces, a decimal handle of at
// most 32 bits and two comma-separated verdicts of printable text without
// further commas.
bool ParseFirmwareCommandLine(plat::WStringView text, FirmwareCommandLine* out);

}  // namespace modules
