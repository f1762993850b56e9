#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

// A thin RAII layer over SQLite's C API: one connection, statements prepared
// once and used many times with bound values. SQL is never built from values.
//
// Not thread-safe: a connection and its statements belong to one thread at a
// time (the owner locks around them).
namespace daduzo::server::sql {

struct Error : std::runtime_error {
    Error(const std::string& what, int code) : std::runtime_error(what), code(code) {}
    int code;  // SQLite's primary result code
};

class Statement {
  public:
    Statement(sqlite3* db, std::string_view sql);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&&) = delete;
    Statement(const Statement&) = delete;

    // Parameters count from 1, as in SQLite.
    Statement& Bind(int index, std::string_view text);
    Statement& Bind(int index, std::int64_t value);
    Statement& Bind(int index, int value) { return Bind(index, std::int64_t{value}); }

    // True while there is a row to read; false when done. Throws Error.
    bool Step();
    // Steps a statement that returns no rows.
    void Run();

    std::int64_t Int(int column) const;
    std::string Text(int column) const;

    // Ready for the next use, bindings cleared.
    void Reset() noexcept;

  private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// Resets a statement when the scope that uses it ends: a statement left
// stepped keeps its read open, which hides other connections' commits from
// this one and holds back the WAL checkpoint.
class Use {
  public:
    explicit Use(Statement& s) : s_(s) {}
    ~Use() { s_.Reset(); }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    Statement* operator->() { return &s_; }

  private:
    Statement& s_;
};

class Database {
  public:
    // Opens the file, creating it when it does not exist. Throws Error.
    explicit Database(const std::string& path);
    ~Database();
    Database(Database&& other) noexcept;
    Database& operator=(Database&&) = delete;
    Database(const Database&) = delete;

    // For fixed SQL only (schema, pragmas): it takes no values.
    void Exec(const char* sql);
    Statement Prepare(std::string_view sql) { return Statement(db_, sql); }
    // Rows changed by the last statement.
    int Changes() const;

  private:
    sqlite3* db_ = nullptr;
};

// BEGIN IMMEDIATE at once, so that a writer waits for the lock (busy timeout)
// when it starts rather than failing half-way; rolled back unless committed.
class Transaction {
  public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit();

  private:
    Database& db_;
    bool done_ = false;
};

}  // namespace daduzo::server::sql
