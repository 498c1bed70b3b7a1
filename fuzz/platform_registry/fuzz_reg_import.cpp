// The .reg importer on an in-memory registry. Whatever it accepts must
// export to a text it accepts again (the round trip the tool relies on).
#include <cstdlib>
#include <string>

#include "platform/registry/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool once = (plat::reg::SetDatabasePath(":memory:"), true);
  (void)once;
  std::string error;
  if (plat::reg::ImportRegText(std::string(reinterpret_cast<const char*>(data), size), &error)) {
    const std::string exported = plat::reg::ExportRegText(u"");
    if (!plat::reg::ImportRegText(exported, &error)) std::abort();
  }
  for (const auto& key : plat::reg::ListSubkeys(u"")) plat::reg::DeleteKey(key);
  return 0;
}
