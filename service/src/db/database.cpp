/*
 * Implements the SQLite wrapper. Statement owns one prepared statement, Connection owns one
 * database handle and makes Statements, Transaction brackets work on a Connection, and Database
 * pools Connections and hands them out as Leases. Each failing SQLite call becomes a DbError
 * carrying SQLite's message and its extended result code. Connections are opened with
 * SQLITE_OPEN_NOMUTEX, so each one must be used by one thread at a time; holding it through a
 * single Lease gives that. The pool's mutex guards only its idle list.
 */
#include "db/database.hpp"

namespace velmora::service::db {
namespace {

// With a handle, the message and code come from that handle's last error; without one they come
// from rc alone, as when opening failed.
[[noreturn]] void fail(sqlite3* db, int rc, std::string_view what) {
  std::string msg(what);
  msg += ": ";
  msg += db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  throw DbError(msg, db != nullptr ? sqlite3_extended_errcode(db) : rc);
}

}  // namespace

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
  if (rc != SQLITE_OK) fail(db, rc, "prepare");
}

// The source is left with a null stmt_, so only the new object finalizes the statement.
Statement::Statement(Statement&& o) noexcept : db_(o.db_), stmt_(o.stmt_) {
  o.stmt_ = nullptr;
}

Statement::~Statement() {
  if (stmt_ != nullptr) sqlite3_finalize(stmt_);
}

// SQLITE_TRANSIENT makes SQLite copy the text, so the viewed string may end right after bind.
// Indexes start at 1, as bind_all counts them.
Statement& Statement::bind(int index, std::string_view value) {
  const int rc = sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()),
                                   SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) fail(db_, rc, "bind");
  return *this;
}

Statement& Statement::bind(int index, long long value) {
  const int rc = sqlite3_bind_int64(stmt_, index, value);
  if (rc != SQLITE_OK) fail(db_, rc, "bind");
  return *this;
}

Statement& Statement::bind(int index, double value) {
  const int rc = sqlite3_bind_double(stmt_, index, value);
  if (rc != SQLITE_OK) fail(db_, rc, "bind");
  return *this;
}

Statement& Statement::bind(int index, std::nullptr_t) {
  const int rc = sqlite3_bind_null(stmt_, index);
  if (rc != SQLITE_OK) fail(db_, rc, "bind");
  return *this;
}

// Any code other than ROW or DONE throws, for example a constraint violation in an INSERT, or
// SQLITE_BUSY once the busy timeout has run out.
bool Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  fail(db_, rc, "step");
}

bool Statement::is_null(int column) const {
  return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

// A NULL column gives an empty string. sqlite3_column_text runs before sqlite3_column_bytes, so
// the byte count is that of the text form, and embedded zero bytes are kept.
std::string Statement::text(int column) const {
  const auto* p = sqlite3_column_text(stmt_, column);
  if (p == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(p),
                     static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

std::optional<std::string> Statement::optional_text(int column) const {
  if (is_null(column)) return std::nullopt;
  return text(column);
}

long long Statement::integer(int column) const {
  return sqlite3_column_int64(stmt_, column);
}

std::optional<long long> Statement::optional_integer(int column) const {
  if (is_null(column)) return std::nullopt;
  return integer(column);
}

double Statement::real(int column) const {
  return sqlite3_column_double(stmt_, column);
}

// SQLite can allocate a handle even when opening fails, so that handle is closed before the throw.
Connection::Connection(const std::filesystem::path& path) {
  const int rc =
      sqlite3_open_v2(path.c_str(), &handle_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = std::string("open: ") + sqlite3_errstr(rc);
    if (handle_ != nullptr) sqlite3_close(handle_);
    handle_ = nullptr;
    throw DbError(msg, rc);
  }
  // Waits up to 5000 ms on a locked database before a call fails with SQLITE_BUSY. Extended codes
  // are what is_constraint() masks with 0xff. foreign_keys applies per connection, so each new
  // Connection turns it on for the ON DELETE rules to take effect.
  sqlite3_busy_timeout(handle_, 5000);
  sqlite3_extended_result_codes(handle_, 1);
  exec_script(
      "PRAGMA journal_mode=WAL;"
      "PRAGMA synchronous=NORMAL;"
      "PRAGMA foreign_keys=ON;");
}

Connection::~Connection() {
  if (handle_ != nullptr) sqlite3_close_v2(handle_);
}

// sqlite3_exec runs every statement in the text in order; the error text it allocates is freed
// before the throw.
void Connection::exec_script(const char* sql) {
  char* err = nullptr;
  const int rc = sqlite3_exec(handle_, sql, nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    std::string msg = std::string("exec: ") + (err != nullptr ? err : sqlite3_errstr(rc));
    sqlite3_free(err);
    throw DbError(msg, rc);
  }
}

Transaction::Transaction(Connection& c) : conn_(c) {
  conn_.exec_script("BEGIN IMMEDIATE");
}

// Rolls back only when commit() was not reached and SQLite still reports an open transaction. A
// COMMIT that throws leaves done_ false, so the rollback is tried here.
Transaction::~Transaction() {
  if (!done_ && conn_.in_transaction()) {
    try {
      conn_.exec_script("ROLLBACK");
    } catch (...) {
      // Nothing more can be done here; SQLite rolls back on close anyway.
    }
  }
}

void Transaction::commit() {
  conn_.exec_script("COMMIT");
  done_ = true;
}

Database::Database(std::filesystem::path path) : path_(std::move(path)) {}

// A moved-from Lease holds a null conn_ and returns nothing.
Database::Lease::~Lease() {
  if (conn_ && owner_ != nullptr) owner_->release(std::move(conn_));
}

// The lock covers only the idle list. When the list is empty, a new Connection is opened outside
// the lock, so there is no upper limit on connections in use at once.
Database::Lease Database::acquire() {
  {
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      auto c = std::move(idle_.back());
      idle_.pop_back();
      return Lease(*this, std::move(c));
    }
  }
  return Lease(*this, std::make_unique<Connection>(path_));
}

// At most 32 idle connections are kept; a surplus one is destroyed, which closes its handle, when
// c goes out of scope.
void Database::release(std::unique_ptr<Connection> c) {
  // A connection left inside a transaction (a bug upstream) is dropped, not reused.
  if (c->in_transaction()) return;
  std::lock_guard lock(mutex_);
  if (idle_.size() < 32) idle_.push_back(std::move(c));
}

}  // namespace velmora::service::db
