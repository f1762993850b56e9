#pragma once

#include <string>

#include "server/sqlite.h"

// The directory's database file: its connection settings and its schema,
// brought up to date in order, in one transaction, when a server or an admin
// command opens it.
namespace daduzo::server {

// 1: agents, the queues each may use, pause reasons. 2: call history, login and
// pause periods.
inline constexpr int kSchemaVersion = 2;

// Opens `path` (creating it, readable by its owner only: it holds password
// hashes) with WAL, a busy timeout and foreign keys, and
// migrates it to kSchemaVersion. Throws sql::Error, or std::runtime_error for a
// file that is not this program's or was made by a newer version of it.
sql::Database OpenDirectoryDatabase(const std::string& path);

// Brings `db` to `version` (at most kSchemaVersion); the tests also make the
// files of earlier versions with it.
void MigrateTo(sql::Database& db, int version, const std::string& path);

// The settings every connection gets; OpenDirectoryDatabase applies them.
void ConfigureConnection(sql::Database& db);

int SchemaVersionOf(sql::Database& db);

}  // namespace daduzo::server
