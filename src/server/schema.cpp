#include "server/schema.h"

#include <fcntl.h>
#include <unistd.h>

#include <iterator>
#include <stdexcept>
#include <string_view>

namespace daduzo::server {

namespace {

// In order; never edit one that has shipped, add the next.
constexpr const char* kMigrations[] = {
    // 1
    "CREATE TABLE agents ("
    "  code TEXT PRIMARY KEY NOT NULL,"
    "  name TEXT NOT NULL,"
    "  password_hash TEXT NOT NULL) WITHOUT ROWID;"
    "CREATE TABLE agent_queues ("
    "  agent TEXT NOT NULL REFERENCES agents (code) ON DELETE CASCADE,"
    "  position INTEGER NOT NULL,"
    "  queue TEXT NOT NULL,"
    "  PRIMARY KEY (agent, queue)) WITHOUT ROWID;"
    // The status answer finds a pause's id from the text Asterisk holds, so a
    // text names one reason only.
    "CREATE TABLE pause_reasons ("
    "  id INTEGER PRIMARY KEY NOT NULL,"
    "  text TEXT NOT NULL UNIQUE);",
    // 2: history keeps the codes as they were, so removing an agent keeps it.
    "CREATE TABLE calls ("
    "  id INTEGER PRIMARY KEY,"
    "  ramal TEXT NOT NULL,"
    "  agent TEXT NOT NULL,"
    "  started INTEGER NOT NULL,"
    "  seconds INTEGER NOT NULL,"
    "  dac TEXT NOT NULL,"
    "  queue TEXT NOT NULL,"
    "  numero TEXT NOT NULL);"
    "CREATE INDEX calls_by_ramal ON calls (ramal, started);"
    "CREATE TABLE periods ("
    "  id INTEGER PRIMARY KEY,"
    "  kind TEXT NOT NULL CHECK (kind IN ('login', 'pause')),"
    "  agent TEXT NOT NULL,"
    "  ramal TEXT NOT NULL,"
    "  reason TEXT NOT NULL,"
    "  started INTEGER NOT NULL,"
    "  ended INTEGER NOT NULL DEFAULT 0);"
    "CREATE INDEX open_periods ON periods (kind, agent) WHERE ended = 0;",
};
static_assert(std::size(kMigrations) == kSchemaVersion);

bool HasTable(sql::Database& db, const char* name) {
    auto q = db.Prepare("SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = ?1");
    q.Bind(1, name);
    return q.Step();
}

int CountTables(sql::Database& db) {
    auto q = db.Prepare("SELECT count(*) FROM sqlite_schema WHERE type = 'table'");
    q.Step();
    return static_cast<int>(q.Int(0));
}

}  // namespace

void ConfigureConnection(sql::Database& db) {
    // Waits for the other program (server or admin command) instead of failing.
    db.Exec("PRAGMA busy_timeout = 5000");
    db.Exec("PRAGMA foreign_keys = ON");
    db.Exec("PRAGMA synchronous = FULL");
}

int SchemaVersionOf(sql::Database& db) {
    if (!HasTable(db, "schema_version")) return 0;
    auto q = db.Prepare("SELECT version FROM schema_version");
    return q.Step() ? static_cast<int>(q.Int(0)) : 0;
}

void MigrateTo(sql::Database& db, int version, const std::string& path) {
    // Inside the write lock, so a server and an admin command opening a new file
    // at once migrate it once.
    sql::Transaction tx(db);
    const int current = SchemaVersionOf(db);
    if (current > kSchemaVersion) {
        throw std::runtime_error(path + " was made by a newer daduzo-server (schema " +
                                 std::to_string(current) + "; this one knows up to " +
                                 std::to_string(kSchemaVersion) + ")");
    }
    if (current == 0 && CountTables(db) > 0) {
        throw std::runtime_error(path + " is an SQLite database, but not daduzo-server's");
    }
    if (current >= version) return;
    if (current == 0) {
        db.Exec("CREATE TABLE schema_version (version INTEGER NOT NULL)");
        db.Exec("INSERT INTO schema_version VALUES (0)");
    }
    for (int v = current + 1; v <= version; ++v) db.Exec(kMigrations[v - 1]);
    auto set = db.Prepare("UPDATE schema_version SET version = ?1");
    set.Bind(1, version).Run();
    tx.Commit();
}

sql::Database OpenDirectoryDatabase(const std::string& path) {
    // SQLite gives its -wal and -shm files the mode of the database file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    try {
        sql::Database db(path);
        ConfigureConnection(db);
        // Readers never wait for the writer, and a crash loses no committed write.
        db.Exec("PRAGMA journal_mode = WAL");
        MigrateTo(db, kSchemaVersion, path);
        return db;
    } catch (const sql::Error& e) {
        if (std::string_view(e.what()).starts_with("cannot open")) throw;
        throw sql::Error(path + ": " + e.what(), e.code);
    }
}

}  // namespace daduzo::server
