// A registry database file as a tool finds it on a device: any bytes. The
// damage check must answer without crashing or hanging, and a file it finds
// sound must open read-only and be listed and exported whole.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/scratch_root.h"
#include "platform/registry/registry.h"

namespace {

void Walk(const plat::WString& key, int depth) {
  plat::reg::ListValues(key);
  if (depth > 8) return;
  for (const plat::WString& sub : plat::reg::ListSubkeys(key))
    Walk(key.empty() ? sub : key + u"\\" + sub, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path& fs = fuzzing::ScratchFsRoot("reg-database");
  static const bool once = (plat::reg::SetReadOnlyAccess(true), true);
  (void)once;
  // A new name for every input: the open connection of the last one is
  // dropped rather than shown a file rewritten under it.
  static uint64_t n = 0;
  const std::filesystem::path db = fs.parent_path() / ("registry-" + std::to_string(n++) + ".sqlite3");
  fuzzing::PutFile(db, data, size);
  plat::reg::SetDatabasePath(db);
  std::string why;
  if (!plat::reg::DatabaseDamaged(&why)) {
    Walk(u"", 0);
    plat::reg::ExportRegText(u"");
  } else if (why.empty()) {
    std::abort();  // damaged without a reason the tool could print
  }
  std::error_code ec;
  std::filesystem::remove(db, ec);
  return 0;
}
