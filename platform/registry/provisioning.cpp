// Creating, deleting and listing keys: provisioning and the tool only.
#include "platform/kernel/error.h"
#include "platform/registry/database.h"
#include "platform/registry/key_path.h"
#include "platform/registry/registry.h"

namespace plat::reg {
namespace {

using detail::Database;
using detail::Statement;

// Always false, so a caller can fail in one statement; the list functions ignore the result and
// return their empty vector.
bool Missing() {
  SetLastError(err::kFileNotFound);
  return false;
}

}  // namespace

// Adds whichever parts of the path are missing. If one fails, leaving without Commit also rolls
// back the parents inserted before it.
bool CreateKey(WStringView path) {
  auto db = Database::Current();
  if (!db) return false;
  detail::Transaction t(*db);
  if (!t.Begun()) return false;
  return db->EnsureKey(detail::SplitKeyPath(path)).has_value() && t.Commit();
}

bool DeleteKey(WStringView path) {
  const auto parts = detail::SplitKeyPath(path);
  // A path of nothing but backslashes has no parts either and is refused here too.
  if (parts.empty()) {
    SetLastError(err::kAccessDenied);  // HKEY_LOCAL_MACHINE itself stays
    return false;
  }
  auto db = Database::Current();
  if (!db) return false;
  detail::Transaction t(*db);
  if (!t.Begun()) return false;
  const auto id = db->FindKey(parts);
  if (!id) return Missing();
  // The one DELETE takes subkeys and values with it through the schema's cascades.
  return db->DeleteKeyTree(*id) && t.Commit();
}

bool DeleteValue(WStringView path, WStringView name) {
  auto db = Database::Current();
  if (!db) return false;
  detail::Transaction t(*db);
  if (!t.Begun()) return false;
  const auto id = db->FindKey(detail::SplitKeyPath(path));
  if (!id) return Missing();
  Statement d(db->Handle(), "DELETE FROM \"values\" WHERE key_id = ?1 AND name_fold = ?2");
  d.Bind(1, *id).Bind(2, detail::Fold(name));
  if (const int rc = d.Step(); rc != SQLITE_DONE) return detail::FailSql(rc);
  // The count belongs to the connection's latest change; t still holds the mutex, so no other
  // thread's statement can come between.
  if (sqlite3_changes(db->Handle()) == 0) return Missing();
  return t.Commit();
}

// An empty result can mean no database, no such key or no values; the last error tells a missing
// key from an empty one.
std::vector<Value> ListValues(WStringView path) {
  std::vector<Value> out;
  auto db = Database::Current();
  if (!db) return out;
  std::lock_guard lock(db->Mutex());
  const auto id = db->FindKey(detail::SplitKeyPath(path));
  if (!id) {
    Missing();
    return out;
  }
  // Sorting by the folded name puts "alpha" before "Beta", which plain byte order would reverse.
  Statement q(db->Handle(), "SELECT name, type, data FROM \"values\" WHERE key_id = ?1 ORDER BY name_fold");
  q.Bind(1, *id);
  while (q.Step() == SQLITE_ROW) out.push_back(Value{Utf8ToWide(q.Text(0)), uint32_t(q.Int(1)), q.Blob(2)});
  SetLastError(err::kSuccess);
  return out;
}

// Lists direct children only, as bare names rather than paths.
std::vector<WString> ListSubkeys(WStringView path) {
  std::vector<WString> out;
  auto db = Database::Current();
  if (!db) return out;
  std::lock_guard lock(db->Mutex());
  const auto id = db->FindKey(detail::SplitKeyPath(path));
  if (!id) {
    Missing();
    return out;
  }
  Statement q(db->Handle(), "SELECT name FROM keys WHERE parent = ?1 ORDER BY name_fold");
  q.Bind(1, *id);
  while (q.Step() == SQLITE_ROW) out.push_back(Utf8ToWide(q.Text(0)));
  SetLastError(err::kSuccess);
  return out;
}

}  // namespace plat::reg
