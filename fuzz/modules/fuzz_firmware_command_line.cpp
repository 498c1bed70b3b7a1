// The firmware's command line as another program writes it: accepted
// verdicts fit their 30-character fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "modules/firmware_command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text;
  for (size_t i = 0; i + 1 < size; i += 2)
    text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  modules::FirmwareCommandLine out;
  if (modules::ParseFirmwareCommandLine(text, &out) &&
      (out.selfTestVerdict.size() > 29 || out.recordVerdict.size() > 29))
    std::abort();
  return 0;
}
