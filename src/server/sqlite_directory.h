#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "server/directory.h"
#include "server/history_writer.h"
#include "server/sqlite.h"

// The directory in one SQLite file (schema.h), which the admin commands change
// while the server runs: every read asks the database, so a change is seen by
// the next request.
//
// Thread-safe, as Directory says: reads share one connection under a lock
// (each a few microseconds); the password's slow hash runs outside it; history
// goes to a HistoryWriter with a connection of its own, and a history read
// waits (briefly) for what was written before it.
namespace daduzo::server {

class SqliteDirectory : public Directory {
  public:
    struct Deps {
        std::string path;
        std::function<void(const std::string&)> log;  // any thread
    };
    // Opens and migrates the file; throws std::runtime_error (sql::Error
    // included) with the file's name when it cannot.
    explicit SqliteDirectory(Deps deps);
    ~SqliteDirectory() override;

    std::optional<AgentRecord> FindAgent(std::string_view code) override;
    bool CheckPassword(std::string_view code, std::string_view password) override;
    std::vector<PauseReasonRecord> PauseReasons() override;
    std::vector<CallRecord> RecentCalls(std::string_view ramal, std::size_t limit) override;

    void AddCall(const CallRecord& call) override;
    void BeginPeriod(const PeriodRecord& record) override;
    void EndPeriod(PeriodRecord::Kind kind, std::string_view agente, std::int64_t ended) override;
    std::vector<PeriodRecord> OpenPeriods() override;

  private:
    std::optional<std::string> PasswordHash(std::string_view code);
    const std::string& DecoyHash();

    std::mutex mutex_;  // the connection and its statements
    sql::Database db_;
    sql::Statement agent_;
    sql::Statement agent_queues_;
    sql::Statement password_hash_;
    sql::Statement pause_reasons_;
    sql::Statement recent_calls_;
    sql::Statement open_periods_;
    std::once_flag decoy_once_;
    std::string decoy_hash_;
    HistoryWriter writer_;  // after the database it writes to; flushed first at the end
};

}  // namespace daduzo::server
