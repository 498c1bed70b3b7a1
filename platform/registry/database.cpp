#include "platform/registry/database.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string_view>
#include <unordered_map>

#include "platform/kernel/device_root.h"
#include "platform/kernel/error.h"
#include "platform/registry/key_path.h"
#include "platform/registry/registry.h"

namespace plat::reg {
namespace {

std::mutex g_pathMutex;
std::filesystem::path g_pathOverride;
std::atomic<bool> g_readOnly{false};

}  // namespace

void SetDatabasePath(const std::filesystem::path& path) {
  std::lock_guard lock(g_pathMutex);
  g_pathOverride = path;
}

std::filesystem::path DatabasePath() {
  {
    std::lock_guard lock(g_pathMutex);
    if (!g_pathOverride.empty()) return g_pathOverride;
  }
  return DeviceRoot() / "registry.sqlite3";
}

void SetReadOnlyAccess(bool readOnly) {
  g_readOnly = readOnly;
}

namespace detail {
namespace {

constexpr int kBusyTimeoutMs = 10000;

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS keys(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  parent INTEGER REFERENCES keys(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  name_fold TEXT NOT NULL,
  UNIQUE(parent, name_fold));
CREATE TABLE IF NOT EXISTS "values"(
  key_id INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  name_fold TEXT NOT NULL,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  PRIMARY KEY(key_id, name_fold));
INSERT OR IGNORE INTO keys(id, parent, name, name_fold) VALUES(1, NULL, '', '');
)sql";

struct Cache {
  std::mutex mutex;
  std::string path;
  pid_t pid = 0;
  std::shared_ptr<Database> db;
};
Cache& TheCache() {
  static Cache c;
  return c;
}

// Prepared statements kept for reuse, per connection: a boot runs the same
// dozen statements some hundreds of times, and parsing one costs more than
// running it. A statement is checked out for the life of a Statement, so
// two live ones (nested, or on two threads) never share one.
class StatementCache {
 public:
  sqlite3_stmt* Take(sqlite3* db, const char* sql) {
    std::lock_guard lock(mutex_);
    const auto it = free_.find(db);
    if (it == free_.end()) return nullptr;
    // By the statement's text: one hash and one comparison, not a string
    // comparison with every kept statement.
    const auto found = it->second.find(std::string_view(sql));
    if (found == it->second.end()) return nullptr;
    sqlite3_stmt* stmt = found->second;
    it->second.erase(found);
    return stmt;
  }
  // Reset and unbound: it holds no lock of the database and no old value.
  void GiveBack(sqlite3* db, sqlite3_stmt* stmt) {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    {
      std::lock_guard lock(mutex_);
      Kept& kept = free_[db];
      if (kept.size() < kMaxPerConnection) {
        // The key is the statement's own copy of its text, which lives as
        // long as the statement.
        kept.emplace(std::string_view(sqlite3_sql(stmt)), stmt);
        return;
      }
    }
    sqlite3_finalize(stmt);
  }
  // Before the connection closes.
  void Forget(sqlite3* db) {
    Kept kept;
    {
      std::lock_guard lock(mutex_);
      const auto it = free_.find(db);
      if (it == free_.end()) return;
      kept.swap(it->second);
      free_.erase(it);
    }
    for (const auto& [sql, stmt] : kept) sqlite3_finalize(stmt);
  }

 private:
  static constexpr size_t kMaxPerConnection = 64;
  std::mutex mutex_;
  using Kept = std::unordered_multimap<std::string_view, sqlite3_stmt*>;
  std::unordered_map<sqlite3*, Kept> free_;
};
StatementCache& TheStatementCache() {
  static StatementCache* cache = new StatementCache;  // outlives every connection
  return *cache;
}

}  // namespace

bool FailSql(int code) {
  switch (code & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      SetLastError(err::kTimeout);
      break;
    case SQLITE_FULL:
      SetLastError(err::kDiskFull);
      break;
    case SQLITE_NOMEM:
      SetLastError(err::kNotEnoughMemory);
      break;
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_READONLY:
      SetLastError(err::kAccessDenied);
      break;
    default:
      SetLastError(err::kGenFailure);
      break;
  }
  return false;
}

Statement::Statement(sqlite3* db, const char* sql) : db_(db) {
  stmt_ = TheStatementCache().Take(db, sql);
  if (stmt_ == nullptr &&
      sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
  }
}
Statement::~Statement() {
  if (stmt_ != nullptr) TheStatementCache().GiveBack(db_, stmt_);
}
Statement& Statement::Bind(int index, int64_t value) {
  sqlite3_bind_int64(stmt_, index, value);
  return *this;
}
Statement& Statement::Bind(int index, const std::string& text) {
  sqlite3_bind_text(stmt_, index, text.data(), int(text.size()), SQLITE_TRANSIENT);
  return *this;
}
Statement& Statement::BindBlob(int index, const void* data, size_t size) {
  // A zero-length blob, not NULL, for an empty value.
  sqlite3_bind_blob64(stmt_, index, size ? data : "", size, SQLITE_TRANSIENT);
  return *this;
}
int Statement::Step() {
  return stmt_ ? sqlite3_step(stmt_) : SQLITE_MISUSE;
}
int64_t Statement::Int(int column) const {
  return sqlite3_column_int64(stmt_, column);
}
std::string Statement::Text(int column) const {
  const auto* p = sqlite3_column_text(stmt_, column);
  return p ? std::string(reinterpret_cast<const char*>(p), size_t(sqlite3_column_bytes(stmt_, column)))
           : std::string();
}
std::string Statement::Blob(int column) const {
  const void* p = sqlite3_column_blob(stmt_, column);
  const int n = sqlite3_column_bytes(stmt_, column);
  return p ? std::string(static_cast<const char*>(p), size_t(n)) : std::string();
}

std::shared_ptr<Database> Database::Current() {
  Cache& c = TheCache();
  const std::string path = DatabasePath().string();
  {
    std::lock_guard lock(c.mutex);
    if (c.db && c.path == path && c.pid == ::getpid()) return c.db;
  }
  // Opened outside the cache's lock: opening takes the new connection's own
  // lock (to lay out the tables), and a thread that holds a connection's lock
  // (a batch of reads) asks for the connection again.
  auto db = std::shared_ptr<Database>(new Database());
  if (!db->Open(path)) return nullptr;
  std::lock_guard lock(c.mutex);
  if (c.db && c.path == path && c.pid == ::getpid()) return c.db;  // another thread was first
  if (c.db && c.pid != ::getpid()) {
    // Inherited through fork: SQLite forbids using (or closing) a parent's
    // connection in the child, so it is left alone.
    new std::shared_ptr<Database>(std::move(c.db));
  }
  c.db = db;
  c.path = path;
  c.pid = ::getpid();
  return db;
}

Database::~Database() {
  TheStatementCache().Forget(db_);
  sqlite3_close_v2(db_);
}

namespace {

// Whether the tables and the root key are there.
bool LaidOut(sqlite3* db) {
  Statement laidOut(db,
                    "SELECT (SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN ('keys', "
                    "'values')) = 2 AND EXISTS(SELECT 1 FROM keys WHERE id = 1)");
  return laidOut.Ok() && laidOut.Step() == SQLITE_ROW && laidOut.Int(0) == 1;
}

// "" for a sound database file, else why it is not one. The file exists.
// requireTables: a file without the registry's tables (one cut to nothing)
// is damaged too. Not so for an open by the programs, which may meet a
// registry another process is just laying out.
std::string CheckOpened(sqlite3* db, bool requireTables) {
  sqlite3_stmt* check = nullptr;
  std::string why;
  int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &check, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_step(check);
  if (rc == SQLITE_ROW) {
    const auto* text = sqlite3_column_text(check, 0);
    const std::string verdict = text ? reinterpret_cast<const char*>(text) : "";
    if (verdict != "ok") why = "SQLite's check: " + verdict;
  } else if ((rc & 0xFF) == SQLITE_NOTADB || (rc & 0xFF) == SQLITE_CORRUPT) {
    why = sqlite3_errstr(rc);
  } else if (rc != SQLITE_DONE) {
    why = std::string("cannot be checked: ") + sqlite3_errmsg(db);
  }
  sqlite3_finalize(check);
  if (why.empty() && requireTables && !LaidOut(db)) why = "it has no registry tables";
  return why;
}

// Opens a database only to read it. Without a -wal file nobody has changes
// that are not in the file yet, so it is opened immutable: SQLite then makes
// no -wal or -shm file (a show command changes nothing, and a read-only root
// has no room for them). With one, it is shared as the writers share it.
int OpenToLook(const std::string& path, sqlite3** db) {
  std::error_code ec;
  if (std::filesystem::exists(path + "-wal", ec))
    return sqlite3_open_v2(path.c_str(), db, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr);
  std::string uri = "file:";
  static const char kHex[] = "0123456789ABCDEF";
  for (const unsigned char c : path) {
    if (c == '%' || c == '?' || c == '#' || c < 0x20 || c >= 0x7F) {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    } else {
      uri += static_cast<char>(c);
    }
  }
  uri += "?immutable=1";
  return sqlite3_open_v2(uri.c_str(), db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_FULLMUTEX,
                         nullptr);
}

// Not a regular file: never handed to SQLite (a FIFO would block it).
std::string CheckFileKind(const std::string& path, bool* exists) {
  struct stat st {};
  *exists = ::stat(path.c_str(), &st) == 0;
  if (*exists && !S_ISREG(st.st_mode)) return S_ISDIR(st.st_mode) ? "a folder" : "not a regular file";
  return "";
}

}  // namespace

bool Database::Open(const std::string& path) {
  bool exists = false;
  const bool memory = path == ":memory:";
  if (!memory) {
    if (std::string why = CheckFileKind(path, &exists); !why.empty()) {
      SetLastError(err::kBadDb);
      return false;
    }
    if (!exists && g_readOnly) {
      SetLastError(err::kFileNotFound);
      return false;
    }
    std::error_code ec;
    if (!g_readOnly) std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  }
  int rc = g_readOnly && !memory
               ? OpenToLook(path, &db_)
               : sqlite3_open_v2(path.c_str(), &db_,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (rc != SQLITE_OK) return FailSql(rc);
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  if (exists && !CheckOpened(db_, false).empty()) {
    // A damaged file is never written over: it is kept aside at power-on.
    SetLastError(err::kBadDb);
    return false;
  }
  if (g_readOnly) {
    sqlite3_exec(db_, "PRAGMA foreign_keys=ON;", nullptr, nullptr, nullptr);
    return true;
  }
  sqlite3_exec(db_, "PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON; PRAGMA synchronous=NORMAL;", nullptr,
               nullptr, nullptr);
  // Every start of every program opens the registry: a database that has
  // its tables and its root key needs no write transaction for them.
  if (LaidOut(db_)) return true;
  Transaction t(*this);
  if (!t.Begun()) return false;
  rc = sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return FailSql(rc);
  return t.Commit();
}

std::optional<int64_t> Database::FindKey(const std::vector<WString>& parts) {
  int64_t id = kRootKeyId;
  for (const WString& part : parts) {
    Statement q(db_, "SELECT id FROM keys WHERE parent = ?1 AND name_fold = ?2");
    q.Bind(1, id).Bind(2, Fold(part));
    if (q.Step() != SQLITE_ROW) return std::nullopt;
    id = q.Int(0);
  }
  return id;
}

std::optional<int64_t> Database::EnsureKey(const std::vector<WString>& parts) {
  int64_t id = kRootKeyId;
  for (const WString& part : parts) {
    Statement q(db_, "SELECT id FROM keys WHERE parent = ?1 AND name_fold = ?2");
    q.Bind(1, id).Bind(2, Fold(part));
    const int rc = q.Step();
    if (rc == SQLITE_ROW) {
      id = q.Int(0);
      continue;
    }
    if (rc != SQLITE_DONE) {
      FailSql(rc);
      return std::nullopt;
    }
    Statement ins(db_, "INSERT INTO keys(parent, name, name_fold) VALUES(?1, ?2, ?3)");
    ins.Bind(1, id).Bind(2, WideToUtf8(part)).Bind(3, Fold(part));
    if (const int r = ins.Step(); r != SQLITE_DONE) {
      FailSql(r);
      return std::nullopt;
    }
    id = sqlite3_last_insert_rowid(db_);
  }
  return id;
}

bool Database::KeyExists(int64_t id) {
  Statement q(db_, "SELECT 1 FROM keys WHERE id = ?1");
  q.Bind(1, id);
  return q.Step() == SQLITE_ROW;
}

bool Database::DeleteKeyTree(int64_t id) {
  Statement d(db_, "DELETE FROM keys WHERE id = ?1");
  d.Bind(1, id);
  const int rc = d.Step();
  return rc == SQLITE_DONE ? true : FailSql(rc);
}

bool Database::SetValue(int64_t keyId, WStringView name, uint32_t type, const void* data, size_t size) {
  // A value that exists keeps the case of its name, as on the instrument.
  Statement s(db_,
              "INSERT INTO \"values\"(key_id, name, name_fold, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
              "ON CONFLICT(key_id, name_fold) DO UPDATE SET type = excluded.type, data = excluded.data");
  s.Bind(1, keyId)
      .Bind(2, WideToUtf8(name))
      .Bind(3, Fold(name))
      .Bind(4, int64_t(type))
      .BindBlob(5, data, size);
  const int rc = s.Step();
  return rc == SQLITE_DONE ? true : FailSql(rc);
}

std::vector<WString> Database::StoredPath(int64_t id) {
  std::vector<WString> parts;
  while (id != kRootKeyId) {
    Statement q(db_, "SELECT parent, name FROM keys WHERE id = ?1");
    q.Bind(1, id);
    if (q.Step() != SQLITE_ROW) return {};
    parts.insert(parts.begin(), Utf8ToWide(q.Text(1)));
    id = q.Int(0);
  }
  return parts;
}

namespace {

// Run as kept statements, like the rest: a change is one transaction, and
// parsing these three again for each would cost more than they do.
int RunSimple(sqlite3* db, const char* sql) {
  Statement st(db, sql);
  if (!st.Ok()) return sqlite3_errcode(db) != SQLITE_OK ? sqlite3_errcode(db) : SQLITE_ERROR;
  const int rc = st.Step();
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

}  // namespace

Transaction::Transaction(Database& db) : db_(db) {
  db_.Mutex().lock();
  nested_ = db_.InWriteBatch();
  const int rc = RunSimple(db_.Handle(), nested_ ? "SAVEPOINT change" : "BEGIN IMMEDIATE");
  begun_ = rc == SQLITE_OK;
  if (!begun_) FailSql(rc);
}

Transaction::~Transaction() {
  if (begun_ && !done_) {
    if (nested_) {
      RunSimple(db_.Handle(), "ROLLBACK TO change");
      RunSimple(db_.Handle(), "RELEASE change");
    } else {
      RunSimple(db_.Handle(), "ROLLBACK");
    }
  }
  db_.Mutex().unlock();
}

bool Transaction::Commit() {
  if (!begun_) return false;
  const int rc = RunSimple(db_.Handle(), nested_ ? "RELEASE change" : "COMMIT");
  if (rc != SQLITE_OK) return FailSql(rc);
  done_ = true;
  return true;
}

}  // namespace detail

ReadBatch::ReadBatch() {
  std::shared_ptr<detail::Database> db = detail::Database::Current();
  if (!db) return;
  db->Mutex().lock();
  begun_ = detail::RunSimple(db->Handle(), "BEGIN") == SQLITE_OK;
  db_ = std::move(db);
}

ReadBatch::~ReadBatch() {
  if (!db_) return;
  auto* db = static_cast<detail::Database*>(db_.get());
  if (begun_) detail::RunSimple(db->Handle(), "COMMIT");
  db->Mutex().unlock();
}

WriteBatch::WriteBatch() {
  std::shared_ptr<detail::Database> db = detail::Database::Current();
  if (!db) return;
  db->Mutex().lock();
  // Inside a ReadBatch this fails, and so does every change in it.
  const int rc = detail::RunSimple(db->Handle(), "BEGIN IMMEDIATE");
  begun_ = rc == SQLITE_OK;
  if (begun_)
    db->SetWriteBatch(true);
  else
    detail::FailSql(rc);
  db_ = std::move(db);
}

bool WriteBatch::Commit() {
  if (!begun_ || done_) return false;
  auto* db = static_cast<detail::Database*>(db_.get());
  const int rc = detail::RunSimple(db->Handle(), "COMMIT");
  if (rc != SQLITE_OK) return detail::FailSql(rc);
  done_ = true;
  db->SetWriteBatch(false);
  return true;
}

WriteBatch::~WriteBatch() {
  if (!db_) return;
  auto* db = static_cast<detail::Database*>(db_.get());
  if (begun_ && !done_) {
    detail::RunSimple(db->Handle(), "ROLLBACK");
    db->SetWriteBatch(false);
  }
  db->Mutex().unlock();
}

bool DatabaseDamaged(std::string* why) {
  const std::string path = DatabasePath().string();
  bool exists = false;
  std::string reason = detail::CheckFileKind(path, &exists);
  if (reason.empty() && exists) {
    sqlite3* db = nullptr;
    const int rc = detail::OpenToLook(path, &db);
    reason = rc == SQLITE_OK ? detail::CheckOpened(db, true) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
  }
  if (why) *why = reason;
  return !reason.empty();
}

bool KeepDamagedDatabaseAside(std::filesystem::path* keptAs, std::string* why, std::string* error) {
  if (!DatabaseDamaged(why)) return false;
  const std::filesystem::path path = DatabasePath();
  std::error_code ec;
  std::filesystem::path aside;
  for (int n = 1; n < 10000; ++n) {
    aside = path.string() + ".damaged-" + std::to_string(n);
    if (!std::filesystem::exists(aside, ec) && !std::filesystem::is_symlink(aside, ec)) break;
  }
  std::filesystem::rename(path, aside, ec);
  if (ec) {
    if (error)
      *error = path.string() + ": cannot be kept aside as " + aside.filename().string() + ": " + ec.message();
    return false;
  }
  // The journal files belong to the damaged file, not to the new one.
  for (const char* suffix : {"-wal", "-shm"})
    if (std::filesystem::exists(path.string() + suffix, ec))
      std::filesystem::rename(path.string() + suffix, aside.string() + suffix, ec);
  if (keptAs) *keptAs = aside;
  return true;
}

}  // namespace plat::reg
