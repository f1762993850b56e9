/*
 * Answers directory lookups from one SQLite connection shared by all request threads under mutex_,
 * each query prepared once here and reset by sql::Use after every call. Calls and login or pause
 * periods go to a HistoryWriter instead, and the two history reads first ask it to flush so they
 * see what was queued before them. A password check fetches the hash under the lock but verifies
 * it after releasing it, so a slow hash does not hold up other readers.
 */
#include "server/sqlite_directory.h"

#include "server/password_hash.h"
#include "server/schema.h"

namespace daduzo::server {

namespace {

// A history read waits this long at most for the writes asked before it.
constexpr std::chrono::seconds kFlushLimit{2};

}  // namespace

// Members start in declaration order, so db_ is open before any statement is prepared from it.
SqliteDirectory::SqliteDirectory(Deps deps)
    : db_(OpenDirectoryDatabase(deps.path)),
      agent_(db_.Prepare("SELECT name FROM agents WHERE code = ?1")),
      agent_queues_(
          db_.Prepare("SELECT queue FROM agent_queues WHERE agent = ?1 ORDER BY position")),
      password_hash_(db_.Prepare("SELECT password_hash FROM agents WHERE code = ?1")),
      pause_reasons_(db_.Prepare("SELECT id, text FROM pause_reasons ORDER BY id")),
      recent_calls_(db_.Prepare(
          "SELECT agent, started, seconds, dac, queue, numero FROM calls WHERE ramal = ?1"
          " ORDER BY started DESC, id DESC LIMIT ?2")),
      open_periods_(db_.Prepare(
          "SELECT kind, agent, ramal, reason, started FROM periods WHERE ended = 0 ORDER BY id")),
      writer_({deps.path, deps.log}) {}

SqliteDirectory::~SqliteDirectory() = default;

std::optional<AgentRecord> SqliteDirectory::FindAgent(std::string_view code) {
    std::lock_guard lock(mutex_);
    AgentRecord agent;
    {
        sql::Use q(agent_);
        // No row means the code is unknown.
        if (!q->Bind(1, code).Step()) return std::nullopt;
        agent.code = code;
        agent.name = q->Text(0);
    }
    sql::Use q(agent_queues_);
    q->Bind(1, code);
    while (q->Step()) agent.queues.push_back(q->Text(0));
    return agent;
}

std::optional<std::string> SqliteDirectory::PasswordHash(std::string_view code) {
    std::lock_guard lock(mutex_);
    sql::Use q(password_hash_);
    if (!q->Bind(1, code).Step()) return std::nullopt;
    return q->Text(0);
}

// An unknown agent is checked against this hash of the same cost, so that the
// answer's time does not tell which codes exist.
const std::string& SqliteDirectory::DecoyHash() {
    // call_once computes the decoy once, on the first unknown code, even when several threads ask
    // at the same moment.
    std::call_once(decoy_once_, [this] { decoy_hash_ = HashPassword("no agent has this"); });
    return decoy_hash_;
}

bool SqliteDirectory::CheckPassword(std::string_view code, std::string_view password) {
    // PasswordHash takes and releases the lock itself; VerifyPassword below runs outside it.
    const auto hash = PasswordHash(code);
    const bool matches = VerifyPassword(password, hash ? *hash : DecoyHash());
    // Verification runs whether or not a hash was found, so both paths cost about the same; a
    // match counts only when the hash was real.
    return hash && matches;
}

std::vector<PauseReasonRecord> SqliteDirectory::PauseReasons() {
    std::lock_guard lock(mutex_);
    std::vector<PauseReasonRecord> out;
    sql::Use q(pause_reasons_);
    while (q->Step()) out.push_back({static_cast<int>(q->Int(0)), q->Text(1)});
    return out;
}

std::vector<CallRecord> SqliteDirectory::RecentCalls(std::string_view ramal, std::size_t limit) {
    // Flushing happens before mutex_ is taken, and waits at most kFlushLimit, 2 seconds.
    writer_.Flush(kFlushLimit);
    std::lock_guard lock(mutex_);
    std::vector<CallRecord> out;
    sql::Use q(recent_calls_);
    // The size_t limit is bound as int64, e.g. kRecentCalls gives LIMIT 50.
    q->Bind(1, ramal).Bind(2, static_cast<std::int64_t>(limit));
    while (q->Step()) {
        // The query does not select ramal, so each record gets the ramal that was asked for.
        out.push_back({std::string(ramal), q->Text(0), q->Int(1), static_cast<int>(q->Int(2)),
                       q->Text(3), q->Text(4), q->Text(5)});
    }
    return out;
}

void SqliteDirectory::AddCall(const CallRecord& call) {
    // Writes go to the writer and not to this connection, so they never take mutex_.
    writer_.AddCall(call);
}

void SqliteDirectory::BeginPeriod(const PeriodRecord& record) {
    writer_.BeginPeriod(record);
}

void SqliteDirectory::EndPeriod(PeriodRecord::Kind kind, std::string_view agente,
                                std::int64_t ended) {
    writer_.EndPeriod(kind, agente, ended);
}

std::vector<PeriodRecord> SqliteDirectory::OpenPeriods() {
    writer_.Flush(kFlushLimit);
    std::lock_guard lock(mutex_);
    std::vector<PeriodRecord> out;
    sql::Use q(open_periods_);
    while (q->Step()) {
        PeriodRecord r;
        // Any kind other than "login" is read as a pause.
        r.kind = q->Text(0) == "login" ? PeriodRecord::Kind::kLogin : PeriodRecord::Kind::kPause;
        r.agente = q->Text(1);
        r.ramal = q->Text(2);
        r.reason = q->Text(3);
        r.started = q->Int(4);
        out.push_back(std::move(r));
    }
    return out;
}

}  // namespace daduzo::server
