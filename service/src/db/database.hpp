#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A small repository layer over SQLite: RAII handles, bound parameters only, a pool of
// connections so request threads never share one. SQL text is always a literal; values
// reach SQLite only through bind().
namespace velmora::service::db {

// Carries SQLite's own text for the log; never shown to a client.
class DbError : public std::runtime_error {
 public:
  DbError(const std::string& what, int code) : std::runtime_error(what), code_(code) {}
  int code() const { return code_; }
  bool is_constraint() const { return (code_ & 0xff) == SQLITE_CONSTRAINT; }

 private:
  int code_;
};

class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql);
  Statement(Statement&&) noexcept;
  Statement& operator=(Statement&&) = delete;
  Statement(const Statement&) = delete;
  ~Statement();

  Statement& bind(int index, std::string_view value);
  Statement& bind(int index, const char* value) { return bind(index, std::string_view(value)); }
  Statement& bind(int index, const std::string& value) {
    return bind(index, std::string_view(value));
  }
  Statement& bind(int index, long long value);
  Statement& bind(int index, int value) { return bind(index, static_cast<long long>(value)); }
  Statement& bind(int index, bool value) { return bind(index, value ? 1LL : 0LL); }
  Statement& bind(int index, double value);
  Statement& bind(int index, std::nullptr_t);
  template <class T>
  Statement& bind(int index, const std::optional<T>& value) {
    if (value) return bind(index, *value);
    return bind(index, nullptr);
  }

  template <class... Args>
  Statement& bind_all(Args&&... args) {
    int i = 0;
    (bind(++i, std::forward<Args>(args)), ...);
    return *this;
  }

  // True while a row is available.
  bool step();

  bool is_null(int column) const;
  std::string text(int column) const;
  std::optional<std::string> optional_text(int column) const;
  long long integer(int column) const;
  std::optional<long long> optional_integer(int column) const;
  double real(int column) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

class Connection {
 public:
  explicit Connection(const std::filesystem::path& path);
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // Runs trusted SQL text with no parameters (migrations, pragmas).
  void exec_script(const char* sql);

  Statement prepare(std::string_view sql) { return Statement(handle_, sql); }

  template <class... Args>
  Statement query(std::string_view sql, Args&&... args) {
    Statement s(handle_, sql);
    s.bind_all(std::forward<Args>(args)...);
    return s;
  }

  // Executes a changing statement to completion; returns the number of rows changed.
  template <class... Args>
  int run(std::string_view sql, Args&&... args) {
    Statement s = query(sql, std::forward<Args>(args)...);
    while (s.step()) {
    }
    return sqlite3_changes(handle_);
  }

  bool in_transaction() const { return sqlite3_get_autocommit(handle_) == 0; }
  sqlite3* handle() { return handle_; }

 private:
  sqlite3* handle_ = nullptr;
};

// BEGIN IMMEDIATE so a writer never fails half-way on a lock upgrade; rolls back unless
// commit() was reached.
class Transaction {
 public:
  explicit Transaction(Connection& c);
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();
  void commit();

 private:
  Connection& conn_;
  bool done_ = false;
};

class Database {
 public:
  explicit Database(std::filesystem::path path);

  class Lease {
   public:
    Lease(Database& owner, std::unique_ptr<Connection> c) : owner_(&owner), conn_(std::move(c)) {}
    Lease(Lease&&) noexcept = default;
    Lease& operator=(Lease&&) = delete;
    ~Lease();
    Connection& operator*() { return *conn_; }
    Connection* operator->() { return conn_.get(); }

   private:
    Database* owner_;
    std::unique_ptr<Connection> conn_;
  };

  Lease acquire();
  const std::filesystem::path& path() const { return path_; }

 private:
  void release(std::unique_ptr<Connection> c);

  std::filesystem::path path_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Connection>> idle_;
};

}  // namespace velmora::service::db
