// A registered-message table with any contents (first line: the name looked
// up). Entering a name and looking it up again must find it at the number it
// was given, whatever the table held before.
#include <string_view>

#include "platform/gui/windows/message_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t cut = input.find('\n');
  if (cut == 0 || cut == std::string_view::npos) return 0;
  const std::string_view name = input.substr(0, cut), table = input.substr(cut + 1);
  const uint32_t maxIndex = 64;  // small, so that full tables are reached too
  const auto first = plat::wm::LookUpMessageName(table, name, maxIndex);
  if (first.found || first.index > maxIndex) return 0;
  const auto again = plat::wm::LookUpMessageName(std::string(table) + first.append, name, maxIndex);
  if (!again.found || again.index != first.index) __builtin_trap();
  return 0;
}
