#include "platform/registry/database.h"

#include <unistd.h>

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
  std::lock_guard lock(c.mutex);
  if (c.db && c.path == path && c.pid == ::getpid()) return c.db;
  if (c.db && c.pid != ::getpid()) {
    // Inherited through fork: SQLite forbids using (or closing) a parent's
    // connection in the child, so it is left alone and a new one opened.
    new std::shared_ptr<Database>(std::move(c.db));
  }
  auto db = std::shared_ptr<Database>(new Database());
  if (!db->Open(path)) return nullptr;
  c.db = db;
  c.path = path;
  c.pid = ::getpid();
  return db;
}

Database::~Database() {
  TheStatementCache().Forget(db_);
  sqlite3_close_v2(db_);
}

bool Database::Open(const std::string& path) {
  if (path != ":memory:") {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  }
  int rc = sqlite3_open_v2(path.c_str(), &db_,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (rc != SQLITE_OK) return FailSql(rc);
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  sqlite3_exec(db_, "PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON; PRAGMA synchronous=NORMAL;", nullptr,
               nullptr, nullptr);
  {
    // Every start of every program opens the registry: a database that has
    // its tables and its root key needs no write transaction for them.
    Statement laidOut(db_,
                      "SELECT (SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN ('keys', "
                      "'values')) = 2 AND EXISTS(SELECT 1 FROM keys WHERE id = 1)");
    if (laidOut.Ok() && laidOut.Step() == SQLITE_ROW && laidOut.Int(0) == 1) return true;
  }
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
  const int rc = RunSimple(db_.Handle(), "BEGIN IMMEDIATE");
  begun_ = rc == SQLITE_OK;
  if (!begun_) FailSql(rc);
}

Transaction::~Transaction() {
  if (begun_ && !done_) RunSimple(db_.Handle(), "ROLLBACK");
  db_.Mutex().unlock();
}

bool Transaction::Commit() {
  if (!begun_) return false;
  const int rc = RunSimple(db_.Handle(), "COMMIT");
  if (rc != SQLITE_OK) return FailSql(rc);
  done_ = true;
  return true;
}

}  // namespace detail
}  // namespace plat::reg
