// .reg import (one transaction for the whole text) and export.
#include "platform/fs/host_file.h"
#include "platform/kernel/error.h"
#include "platform/registry/database.h"
#include "platform/registry/key_path.h"
#include "platform/registry/reg_text.h"
#include "platform/registry/registry.h"

namespace plat::reg {
namespace {

using detail::Database;
using detail::RegChange;
using detail::Statement;

// A whole registry export of the instrument is some KiB; the parse keeps a
// few copies of the text, so the bound also bounds the import's memory.
constexpr uint64_t kMaxRegFileBytes = 16u << 20;

// Runs inside the caller's transaction and stops at the first failure, leaving the changes already
// made for that transaction to roll back. The order of the list matters: a DeleteKey followed by a
// SetValue under the same key leaves the key holding just the new value.
bool Apply(Database& db, const std::vector<RegChange>& changes) {
  for (const RegChange& c : changes) {
    const auto parts = detail::SplitKeyPath(c.key);
    switch (c.kind) {
      case RegChange::Kind::CreateKey:
        if (!db.EnsureKey(parts)) return false;
        break;
      case RegChange::Kind::DeleteKey:
        // A key that isn't found has nothing to delete, so the import goes on.
        if (const auto id = db.FindKey(parts); id && !db.DeleteKeyTree(*id)) return false;
        break;
      case RegChange::Kind::SetValue: {
        // Missing keys along the path are created first, so a value needs no CreateKey before it.
        const auto id = db.EnsureKey(parts);
        if (!id || !db.SetValue(*id, c.name, c.type, c.data.data(), c.data.size())) return false;
        break;
      }
      case RegChange::Kind::DeleteValue:
        if (const auto id = db.FindKey(parts)) {
          Statement d(db.Handle(), "DELETE FROM \"values\" WHERE key_id = ?1 AND name_fold = ?2");
          d.Bind(1, *id).Bind(2, detail::Fold(c.name));
          // A DELETE that matches no row also ends in SQLITE_DONE, so an absent value is not an
          // error.
          if (const int rc = d.Step(); rc != SQLITE_DONE) return detail::FailSql(rc);
        }
        break;
    }
  }
  return true;
}

// Appends the key's section, then recurses into its subkeys, so a parent always precedes its
// children. The parts A and B give the header [HKEY_LOCAL_MACHINE\A\B].
void ExportKey(Database& db, int64_t id, const std::vector<WString>& parts, std::string& out) {
  out += "[HKEY_LOCAL_MACHINE";
  for (const WString& p : parts) out += "\\" + WideToUtf8(p);
  out += "]\n";
  Statement v(db.Handle(), "SELECT name, type, data FROM \"values\" WHERE key_id = ?1 ORDER BY name_fold");
  v.Bind(1, id);
  while (v.Step() == SQLITE_ROW) {
    const std::string name = v.Text(0);
    // The value with the empty name is written as a bare @, without quotes.
    out += name.empty() ? std::string("@") : detail::QuoteRegString(Utf8ToWide(name));
    out += "=" + detail::FormatRegValue(uint32_t(v.Int(1)), v.Blob(2)) + "\n";
  }
  out += "\n";
  // The list is read to its end before the recursion, so this level's query is finished when the
  // subkeys run theirs.
  std::vector<std::pair<int64_t, WString>> children;
  Statement k(db.Handle(), "SELECT id, name FROM keys WHERE parent = ?1 ORDER BY name_fold");
  k.Bind(1, id);
  while (k.Step() == SQLITE_ROW) children.emplace_back(k.Int(0), Utf8ToWide(k.Text(1)));
  for (const auto& [childId, name] : children) {
    std::vector<WString> childParts = parts;
    childParts.push_back(name);
    ExportKey(db, childId, childParts, out);
  }
}

}  // namespace

bool ImportRegText(const std::string& text, std::string* error) {
  std::vector<RegChange> changes;
  // The whole text is parsed before the database is opened, so a text that fails to parse changes
  // nothing.
  if (!detail::ParseRegText(text, changes, error)) {
    SetLastError(err::kInvalidParameter);
    return false;
  }
  auto db = Database::Current();
  if (!db) {
    if (error) *error = "the registry database cannot be opened";
    return false;
  }
  // Holds the connection's mutex until return. Inside a WriteBatch it is a savepoint, so a failed
  // import undoes its own changes and not the batch's earlier ones.
  detail::Transaction t(*db);
  if (!t.Begun() || !Apply(*db, changes) || !t.Commit()) {
    // The message is read while the transaction is still alive; its destructor runs the rollback,
    // which would replace the message.
    if (error) *error = std::string("the registry refused the changes: ") + sqlite3_errmsg(db->Handle());
    return false;
  }
  return true;
}

bool ImportRegFile(const std::filesystem::path& hostFile, std::string* error) {
  std::string text, why;
  if (!fs::ReadHostFile(hostFile, {kMaxRegFileBytes, ".reg file"}, &text, &why)) {
    if (error) *error = why;
    SetLastError(err::kFileNotFound);
    return false;
  }
  if (!ImportRegText(text, &why)) {
    if (error) *error = hostFile.string() + ": " + why;
    return false;
  }
  return true;
}

// Success yields at least the header, so an empty result means failure.
std::string ExportRegText(WStringView path) {
  auto db = Database::Current();
  if (!db) return {};
  // The mutex is recursive, so a thread already inside a ReadBatch can export.
  std::lock_guard lock(db->Mutex());
  const auto parts = detail::SplitKeyPath(path);
  const auto id = db->FindKey(parts);
  if (!id) {
    SetLastError(err::kFileNotFound);
    return {};
  }
  std::string out = std::string(detail::kRegHeader) + "\n\n";
  if (parts.empty()) {
    // All of HKEY_LOCAL_MACHINE: its keys, since the root holds no values.
    std::vector<std::pair<int64_t, WString>> top;
    Statement k(db->Handle(), "SELECT id, name FROM keys WHERE parent = ?1 ORDER BY name_fold");
    k.Bind(1, *id);
    while (k.Step() == SQLITE_ROW) top.emplace_back(k.Int(0), Utf8ToWide(k.Text(1)));
    for (const auto& [childId, name] : top) ExportKey(*db, childId, {name}, out);
  } else {
    // The lookup ignores ASCII case, so the header takes the stored names: asking for "software"
    // prints "Software" if the key was created that way.
    ExportKey(*db, *id, db->StoredPath(*id), out);
  }
  SetLastError(err::kSuccess);
  return out;
}

}  // namespace plat::reg
