/*
 * Wraps SQLite's C API so that every failed call throws sql::Error with SQLite's message and
 * primary result code. A Database owns one connection. Statements are prepared from it once, then
 * bound, stepped, read by column and Reset between uses. A Transaction brackets writes with BEGIN
 * IMMEDIATE and rolls back in its destructor unless Commit succeeded.
 */
#include "server/sqlite.h"

#include <sqlite3.h>

#include <utility>

namespace daduzo::server::sql {

namespace {

// The connection's own message describes its last error; without a connection only the code's
// generic text exists. The mask keeps the primary code, e.g. SQLITE_BUSY_SNAPSHOT 517 & 0xff = 5,
// SQLITE_BUSY.
[[noreturn]] void Fail(sqlite3* db, int rc, std::string_view doing) {
    const char* detail = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    throw Error(std::string(doing) + ": " + detail, rc & 0xff);
}

}  // namespace

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
    // The persistent flag tells SQLite the statement is kept for reuse. The explicit size lets the
    // SQL be a view with no terminating NUL.
    const int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()),
                                      SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
    if (rc != SQLITE_OK) Fail(db, rc, "preparing a statement");
}

Statement::~Statement() {
    sqlite3_finalize(stmt_);
}

// Nulling the source's handle leaves its destructor nothing to finalize.
Statement::Statement(Statement&& other) noexcept
    : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)) {}

Statement& Statement::Bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view may point at a temporary that is
    // gone before Step.
    const int rc = sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                                     SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) Fail(db_, rc, "binding a value");
    return *this;
}

Statement& Statement::Bind(int index, std::int64_t value) {
    const int rc = sqlite3_bind_int64(stmt_, index, value);
    if (rc != SQLITE_OK) Fail(db_, rc, "binding a value");
    return *this;
}

bool Statement::Step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // Any code other than ROW or DONE (busy, constraint and so on) throws; Fail does not return,
    // so control never runs off the end.
    Fail(db_, rc, "running a statement");
}

void Statement::Run() {
    while (Step()) {
    }
}

std::int64_t Statement::Int(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

std::string Statement::Text(int column) const {
    // A NULL column gives a null pointer and so an empty string; the byte count keeps embedded
    // NULs.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    const int size = sqlite3_column_bytes(stmt_, column);
    return text != nullptr ? std::string(text, static_cast<std::size_t>(size)) : std::string();
}

void Statement::Reset() noexcept {
    // Resetting ends a read left open by an unfinished step, and clearing the bindings keeps one
    // use's values out of the next.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

Database::Database(const std::string& path) {
    // NOMUTEX drops SQLite's own locking, so one thread at a time must hold the connection;
    // EXRESCODE turns on extended codes, which are masked to primary ones when thrown.
    const int rc = sqlite3_open_v2(
        path.c_str(), &db_,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE,
        nullptr);
    if (rc != SQLITE_OK) {
        const std::string detail = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        // A handle can come back even when opening fails; it is closed here because a throwing
        // constructor gets no destructor call.
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw Error("cannot open " + path + ": " + detail, rc & 0xff);
    }
}

Database::~Database() {
    sqlite3_close_v2(db_);
}

Database::Database(Database&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

void Database::Exec(const char* sql) {
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) Fail(db_, rc, "running SQL");
}

int Database::Changes() const {
    return sqlite3_changes(db_);
}

Transaction::Transaction(Database& db) : db_(db) {
    db_.Exec("BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
    if (done_) return;
    // The destructor must not throw, so a ROLLBACK that fails is swallowed.
    try {
        db_.Exec("ROLLBACK");
    } catch (const Error&) {
        // SQLite has already rolled back after the error that brought us here.
    }
}

void Transaction::Commit() {
    db_.Exec("COMMIT");
    // done_ is set only after COMMIT succeeds, so a failed commit is still rolled back by the
    // destructor.
    done_ = true;
}

}  // namespace daduzo::server::sql
