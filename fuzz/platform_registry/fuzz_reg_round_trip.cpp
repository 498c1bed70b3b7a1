// The .reg export round trip: whatever the importer accepts, exported and
// imported into a fresh registry, must export to the same text and leave the
// same keys and values (names in their stored case, types, raw bytes). A
// difference means a backup taken with `ulmix reg export` does not restore
// the registry it was taken from.
#include <sqlite3.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/registry/registry.h"

namespace {

// Every key (full path in stored case) with its values, in a fixed order.
void Dump(const plat::WString& path, std::string& out) {
  out += "[" + plat::WideToUtf8(path) + "]\n";
  for (const plat::reg::Value& v : plat::reg::ListValues(path)) {
    out += plat::WideToUtf8(v.name) + "\t" + std::to_string(v.type) + "\t" + std::to_string(v.data.size()) +
           "\t" + v.data + "\n";
  }
  for (const plat::WString& name : plat::reg::ListSubkeys(path))
    Dump(path.empty() ? name : path + u"\\" + name, out);
}

// Each switch between the two names opens a new, empty in-memory database:
// the registry keeps one connection and replaces it when the path changes.
constexpr const char* kFirst = "file:first?mode=memory";
constexpr const char* kSecond = "file:second?mode=memory";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool once = (sqlite3_config(SQLITE_CONFIG_URI, 1), true);
  (void)once;
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::string error;
  plat::reg::SetDatabasePath(kFirst);
  if (!plat::reg::ImportRegText(input, &error)) {
    // Rejected input changes nothing: the registry holds only its root.
    if (!plat::reg::ListSubkeys(u"").empty() || !plat::reg::ListValues(u"").empty()) std::abort();
    plat::reg::SetDatabasePath(kSecond);  // the next input starts afresh
    (void)plat::reg::ListSubkeys(u"");
    return 0;
  }
  const std::string exported = plat::reg::ExportRegText(u"");
  std::string first;
  Dump(u"", first);

  plat::reg::SetDatabasePath(kSecond);
  if (!plat::reg::ListSubkeys(u"").empty()) std::abort();  // not fresh
  if (!plat::reg::ImportRegText(exported, &error)) std::abort();
  const std::string again = plat::reg::ExportRegText(u"");
  std::string second;
  Dump(u"", second);
  if (again != exported || second != first) std::abort();
  return 0;
}
