// The registry's SQLite database: one connection per process and database
// file, shared by the process's threads under a mutex, in WAL mode with a
// busy time-out so that several processes can write at once.
//
// Schema: keys(id, parent, name, name_fold) with the root HKEY_LOCAL_MACHINE
// as id 1, and "values"(key_id, name, name_fold, type, data). Ids are never
// reused (AUTOINCREMENT), so a handle to a deleted key can never write into
// a newer key; deleting a key cascades to its subkeys and values.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/text/text.h"

namespace plat::reg::detail {

constexpr int64_t kRootKeyId = 1;

class Statement {
 public:
  Statement(sqlite3* db, const char* sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool Ok() const { return stmt_ != nullptr; }
  Statement& Bind(int index, int64_t value);
  Statement& Bind(int index, const std::string& text);
  Statement& BindBlob(int index, const void* data, size_t size);
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step();
  int64_t Int(int column) const;
  std::string Text(int column) const;
  std::string Blob(int column) const;

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
};

class Database {
 public:
  // The connection for DatabasePath(); nullptr (last error set) when it
  // cannot be opened.
  static std::shared_ptr<Database> Current();
  ~Database();

  sqlite3* Handle() const { return db_; }
  std::recursive_mutex& Mutex() { return mutex_; }
  // Set while this connection's WriteBatch is open (under Mutex()): a
  // Transaction then nests as a savepoint of it.
  bool InWriteBatch() const { return writeBatch_; }
  void SetWriteBatch(bool open) { writeBatch_ = open; }

  std::optional<int64_t> FindKey(const std::vector<WString>& parts);
  std::optional<int64_t> EnsureKey(const std::vector<WString>& parts);  // inside a transaction
  bool KeyExists(int64_t id);
  bool DeleteKeyTree(int64_t id);
  bool SetValue(int64_t keyId, WStringView name, uint32_t type, const void* data, size_t size);
  // Stored names of a key's parts, for paths in their stored case.
  std::vector<WString> StoredPath(int64_t id);

 private:
  Database() = default;
  bool Open(const std::string& path);
  sqlite3* db_ = nullptr;
  std::recursive_mutex mutex_;
  bool writeBatch_ = false;
};

// BEGIN IMMEDIATE ... COMMIT, rolled back unless Commit() succeeded. Inside
// a WriteBatch a savepoint instead, released by Commit() and otherwise
// rolled back alone.
class Transaction {
 public:
  explicit Transaction(Database& db);
  ~Transaction();
  bool Begun() const { return begun_; }
  bool Commit();

 private:
  Database& db_;
  bool begun_ = false;
  bool done_ = false;
  bool nested_ = false;
};

// Sets the last error for a failed SQLite call and returns false.
bool FailSql(int code);

}  // namespace plat::reg::detail
