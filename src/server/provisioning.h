#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/directory.h"
#include "server/sqlite.h"

// The administrator's changes to the directory: agents, their queues and
// passwords, pause reasons. Each change is one transaction, so a server
// reading the same file sees it whole or not at all. Every value is checked
// here (values.h), whatever asked for the change; passwords arrive hashed.
//
// Not thread-safe: one command line owns it.
namespace daduzo::server {

// A change refused; the message says why, for the administrator.
struct AdminError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Why these values cannot be stored, or nullopt.
std::optional<std::string> CodeProblem(const std::string& code);
std::optional<std::string> AgentProblem(const AgentRecord& agent);
std::optional<std::string> QueuesProblem(const std::vector<std::string>& queues);
std::optional<std::string> PauseProblem(const PauseReasonRecord& pause);

struct Listing {
    std::vector<AgentRecord> agents;        // by code
    std::vector<PauseReasonRecord> pauses;  // by id
};

// A whole import: rows added, or replaced when the code or id exists.
struct ImportPlan {
    struct Agent {
        int line = 0;
        AgentRecord agent;
        std::string password_hash;
    };
    struct Pause {
        int line = 0;
        PauseReasonRecord pause;
    };
    std::vector<Agent> agents;
    std::vector<Pause> pauses;
};

class Provisioning {
  public:
    explicit Provisioning(sql::Database& db);

    // Each throws AdminError when refused, and then changes nothing.
    void AddAgent(const AgentRecord& agent, const std::string& password_hash);
    void SetQueues(const std::string& code, const std::vector<std::string>& queues);
    void SetPassword(const std::string& code, const std::string& password_hash);
    void RemoveAgent(const std::string& code);
    void AddPause(const PauseReasonRecord& pause);
    void RemovePause(int id);
    Listing List();
    bool HasAgent(const std::string& code);

    // In one transaction; the AdminError names every refused row by its line.
    void Apply(const ImportPlan& plan);

  private:
    void RequireAgent(const std::string& code);
    void WriteQueues(const std::string& code, const std::vector<std::string>& queues);
    std::optional<int> PauseWithText(const std::string& text);
    void WritePause(const PauseReasonRecord& pause);

    sql::Database& db_;
    sql::Statement agent_exists_;
    sql::Statement upsert_agent_;
    sql::Statement set_hash_;
    sql::Statement delete_agent_;
    sql::Statement clear_queues_;
    sql::Statement insert_queue_;
    sql::Statement pause_exists_;
    sql::Statement pause_with_text_;
    sql::Statement upsert_pause_;
    sql::Statement delete_pause_;
    sql::Statement agents_;
    sql::Statement queues_;
    sql::Statement pauses_;
};

}  // namespace daduzo::server
