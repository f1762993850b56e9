#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The people half of daduzo-server: agents, the queues each may log into,
// pause reasons, and the history written from what Asterisk reported (calls
// per extension, login and pause periods). Backed by an embedded database.
//
// Thread-safe: any thread may call any member. The writes of history never
// wait for the disk (they are queued and written in order by the directory's
// own writer) and are all on disk once the directory is destroyed.
namespace daduzo::server {

struct AgentRecord {
    std::string code;                 // digits, "1001"
    std::string name;                 // UTF-8
    std::vector<std::string> queues;  // the queues the agent may log into
};

struct PauseReasonRecord {
    int id = 0;
    std::string text;  // UTF-8; the reason Asterisk shows for the pause
};

// One call at an extension, written when it ends.
struct CallRecord {
    std::string ramal;
    std::string agente;
    std::int64_t started = 0;  // epoch seconds (connected, or placed for a dialled call)
    int seconds = 0;           // how long it was connected
    std::string dac;
    std::string fila;  // empty for a call the agent placed
    std::string numero;
};

// A login or pause period of an agent. `ended` is 0 while it lasts.
struct PeriodRecord {
    enum class Kind { kLogin, kPause };
    Kind kind = Kind::kLogin;
    std::string agente;
    std::string ramal;   // login periods
    std::string reason;  // pause periods: the reason's text
    std::int64_t started = 0;
    std::int64_t ended = 0;
};

class Directory {
  public:
    virtual ~Directory() = default;

    virtual std::optional<AgentRecord> FindAgent(std::string_view code) = 0;
    // Slow on purpose (a salted slow hash); false for an unknown agent too.
    virtual bool CheckPassword(std::string_view code, std::string_view password) = 0;
    virtual std::vector<PauseReasonRecord> PauseReasons() = 0;
    // The extension's latest calls, newest first.
    virtual std::vector<CallRecord> RecentCalls(std::string_view ramal, std::size_t limit) = 0;

    virtual void AddCall(const CallRecord& call) = 0;
    // Opens a period; an open period of the same kind and agent is ended at
    // `record.started` first.
    virtual void BeginPeriod(const PeriodRecord& record) = 0;
    // Ends the open period of that kind and agent, if any.
    virtual void EndPeriod(PeriodRecord::Kind kind, std::string_view agente,
                           std::int64_t ended) = 0;
    // The periods still open (after a restart, to be matched against Asterisk).
    virtual std::vector<PeriodRecord> OpenPeriods() = 0;
};

}  // namespace daduzo::server
