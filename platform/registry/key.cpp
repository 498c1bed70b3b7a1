/*
 * Opens registry keys and reads and writes their values through the shared SQLite connection. Open
 * resolves a path to a row id once; later calls work by that id, so a key deleted in the meantime
 * shows up as kFileNotFound. QueryValue reads under the connection's mutex, while the three
 * setters turn their argument into bytes and go through Store, which wraps the write in a
 * transaction.
 */
#include <cstring>

#include "platform/kernel/error.h"
#include "platform/registry/database.h"
#include "platform/registry/key_path.h"
#include "platform/registry/registry.h"

namespace plat::reg {

struct Key::Impl {
  // Shared ownership keeps this connection open for the key even after Database::Current() has
  // moved on to another path.
  std::shared_ptr<detail::Database> db;
  int64_t id = 0;
  WString path;
};

Key::Key() : impl_(std::make_unique<Impl>()) {}
Key::~Key() = default;

std::unique_ptr<Key> Key::Open(WStringView path) {
  auto db = detail::Database::Current();
  if (!db) return nullptr;
  std::lock_guard lock(db->Mutex());
  const auto parts = detail::SplitKeyPath(path);
  const auto id = db->FindKey(parts);
  if (!id) {
    SetLastError(err::kFileNotFound);
    return nullptr;
  }
  auto key = std::unique_ptr<Key>(new Key());
  key->impl_->db = db;
  key->impl_->id = *id;
  // The path is rebuilt from the stored names, so opening "SOFTWARE" on a key created as
  // "Software" reports "Software". The root gives an empty path.
  key->impl_->path = detail::JoinKeyPath(db->StoredPath(*id));
  SetLastError(err::kSuccess);
  return key;
}

const WString& Key::Path() const {
  return impl_->path;
}

// With data null this is a size query: type and size are filled in where given and nothing is
// copied. With a 4-byte buffer and a 10-byte value, *size becomes 10 and the call fails with
// kMoreData.
bool Key::QueryValue(WStringView name, uint32_t* type, void* data, uint32_t* size) const {
  if (data != nullptr && size == nullptr) {
    SetLastError(err::kInvalidParameter);
    return false;
  }
  detail::Database& db = *impl_->db;
  std::lock_guard lock(db.Mutex());
  detail::Statement q(db.Handle(), "SELECT type, data FROM \"values\" WHERE key_id = ?1 AND name_fold = ?2");
  q.Bind(1, impl_->id).Bind(2, detail::Fold(name));
  const int rc = q.Step();
  if (rc != SQLITE_ROW) {
    if (rc == SQLITE_DONE) {
      SetLastError(err::kFileNotFound);
      return false;
    }
    return detail::FailSql(rc);
  }
  const std::string bytes = q.Blob(1);
  if (bytes.size() > UINT32_MAX) return detail::FailSql(SQLITE_TOOBIG);
  const auto needed = static_cast<uint32_t>(bytes.size());
  if (data != nullptr && *size < needed) {
    // Too small: the size is reported, the buffer left untouched.
    *size = needed;
    if (type) *type = uint32_t(q.Int(0));
    SetLastError(err::kMoreData);
    return false;
  }
  if (type) *type = uint32_t(q.Int(0));
  if (data != nullptr && needed > 0) std::memcpy(data, bytes.data(), needed);
  if (size) *size = needed;
  SetLastError(err::kSuccess);
  return true;
}

namespace {

bool Store(const std::shared_ptr<detail::Database>& db, int64_t id, WStringView name, uint32_t type,
           const void* data, size_t size) {
  detail::Transaction t(*db);
  if (!t.Begun()) return false;
  // BEGIN IMMEDIATE already holds the write lock, so no other process can delete the key between
  // this check and the insert.
  if (!db->KeyExists(id)) {
    SetLastError(err::kFileNotFound);  // deleted while open
    return false;
  }
  return db->SetValue(id, name, type, data, size) && t.Commit();
}

}  // namespace

bool Key::SetString(WStringView name, WStringView value) {
  std::string bytes;
  bytes.reserve(value.size() * 2);
  // Low byte first, with no terminator added: U+20AC is stored as AC 20.
  for (WChar c : value) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return Store(impl_->db, impl_->id, name, kTypeSz, bytes.data(), bytes.size());
}

bool Key::SetDword(WStringView name, uint32_t value) {
  // Shifts fix the byte order whatever the host's: 30 becomes 1E 00 00 00.
  const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
  return Store(impl_->db, impl_->id, name, kTypeDword, bytes, sizeof bytes);
}

bool Key::SetBinary(WStringView name, const void* data, uint32_t size) {
  if (data == nullptr && size > 0) {
    SetLastError(err::kInvalidParameter);
    return false;
  }
  return Store(impl_->db, impl_->id, name, kTypeBinary, data, size);
}

}  // namespace plat::reg
