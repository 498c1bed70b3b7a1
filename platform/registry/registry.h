// The registry: HKEY_LOCAL_MACHINE as an embedded, transactional store shared
// by all processes of a device root (SQLite, DEVICE_ROOT/registry.sqlite3).
//
// Semantics of the instrument: the system opens existing keys only (keys are
// created by provisioning and by the tool), queries a value's size and data,
// sets strings (stored as UTF-16 without terminator, size = characters x 2)
// and 32-bit numbers (little-endian), and closes the key.
//
// Key paths are relative to HKEY_LOCAL_MACHINE; a run of backslashes counts
// as one separator, and leading or trailing ones are ignored, so
// "_SelfTest\\Test3\" is "_SelfTest\Test3". Key and value names compare
// case-insensitively and keep their case.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/text/text.h"

namespace plat::reg {

constexpr uint32_t kTypeSz = 1;
constexpr uint32_t kTypeBinary = 3;
constexpr uint32_t kTypeDword = 4;

// Default: fs::DeviceRoot() / "registry.sqlite3".
void SetDatabasePath(const std::filesystem::path& path);
std::filesystem::path DatabasePath();

// For a process that only looks (the tool's show verbs): the database is
// opened read-only and never created, so a read-only root can be read and a
// missing registry stays missing. Set before the first registry call.
void SetReadOnlyAccess(bool readOnly);

// A damaged database: what is at DatabasePath() is not a regular file, not a
// database, fails SQLite's quick check or lacks the registry's tables (a
// file cut to nothing). False, with nothing created, for a sound or a
// missing database. Every call on one of the first three kinds fails with
// err::kBadDb; one without tables a writer lays out afresh (it may be one
// another process is just making), so power-on keeps it aside first.
bool DatabaseDamaged(std::string* why);

// At power-on: a damaged database (and its -wal and -shm files) is renamed
// aside as "registry.sqlite3.damaged-N", never deleted, so that the
// instrument starts from a fresh registry. False when nothing was damaged
// or the rename failed (*error says which).
bool KeepDamagedDatabaseAside(std::filesystem::path* keptAs, std::string* why, std::string* error);

class Key {
 public:
  // Opens an existing key; nullptr (last error err::kFileNotFound) when missing.
  static std::unique_ptr<Key> Open(WStringView path);
  ~Key();  // closes
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;

  // Like the instrument's query: data may be null to ask for the size only.
  // On entry *size is the buffer's byte count; on return the value's byte
  // count. A buffer too small fails with err::kMoreData and writes nothing.
  // A missing value fails with err::kFileNotFound.
  bool QueryValue(WStringView name, uint32_t* type, void* data, uint32_t* size) const;
  bool SetString(WStringView name, WStringView value);
  bool SetDword(WStringView name, uint32_t value);
  bool SetBinary(WStringView name, const void* data, uint32_t size);
  const WString& Path() const;

 private:
  Key();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// While one lives, this thread's reads of the registry (Key::Open,
// QueryValue, the lists) share one read transaction: they see the registry
// as it stood at the first of them, and the database's read lock is taken
// once for all of them instead of once for each. Other threads of the
// process wait until it ends. For reads only: a change made while one lives
// fails.
class ReadBatch {
 public:
  ReadBatch();
  ~ReadBatch();
  ReadBatch(const ReadBatch&) = delete;
  ReadBatch& operator=(const ReadBatch&) = delete;

 private:
  std::shared_ptr<void> db_;
  bool begun_ = false;
};

// While one lives, this thread's changes of the registry form one write
// transaction, made durable together by Commit(): another process sees all
// of them or none, and a process killed before Commit() leaves the registry
// as it was. Each change inside still succeeds or fails on its own: a
// failed one is undone alone and the others stay. Other threads of the
// process wait until it ends. Without Commit() everything is undone.
class WriteBatch {
 public:
  WriteBatch();
  ~WriteBatch();
  WriteBatch(const WriteBatch&) = delete;
  WriteBatch& operator=(const WriteBatch&) = delete;
  // False (nothing kept) when the transaction could not begin or end.
  bool Commit();

 private:
  std::shared_ptr<void> db_;
  bool begun_ = false;
  bool done_ = false;
};

// Provisioning and the tool.
bool CreateKey(WStringView path);  // all missing levels
bool DeleteKey(WStringView path);  // with its subkeys
bool DeleteValue(WStringView path, WStringView name);

struct Value {
  WString name;
  uint32_t type = 0;
  std::string data;  // raw bytes as stored
};
std::vector<Value> ListValues(WStringView path);
std::vector<WString> ListSubkeys(WStringView path);

// Conventional .reg text ("Windows Registry Editor Version 5.00", UTF-8 on
// the host; [HKEY_LOCAL_MACHINE\...] sections; "name"="text", "name"=dword:,
// hex: values, @ for the default value, [-key] and "name"=- deletions).
// Import is one transaction: on a syntax error nothing is changed and error
// holds "line N: message".
bool ImportRegText(const std::string& text, std::string* error);
// A host file of at most 16 MiB; error begins with the file's name.
bool ImportRegFile(const std::filesystem::path& hostFile, std::string* error);
// Exports a key and its subkeys (all of HKEY_LOCAL_MACHINE for an empty path).
std::string ExportRegText(WStringView path);

}  // namespace plat::reg
