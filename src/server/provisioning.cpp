/*
 * Validates and writes the administered part of the directory: agents with their password hashes
 * and ordered queue lists, and pause reasons. The free functions return a message for the first
 * problem found, or nullopt. Provisioning works on a borrowed database with statements prepared
 * once, and runs each change inside one transaction, throwing AdminError to leave before Commit.
 * Apply imports a whole plan in one transaction and refuses all of it if any pause reason clashes.
 */
#include "server/provisioning.h"

#include "server/values.h"

namespace daduzo::server {

namespace {

// There is no escaping, so a quote inside s shows as it is.
std::string Quoted(const std::string& s) {
    return "\"" + s + "\"";
}

}  // namespace

std::optional<std::string> CodeProblem(const std::string& code) {
    if (values::IsCode(code)) return std::nullopt;
    return "agent code " + Quoted(code) + " must be 1 to " +
           std::to_string(values::kMaxCodeDigits) + " digits";
}

std::optional<std::string> AgentProblem(const AgentRecord& agent) {
    // Checked in the order code, name, queues; only the first problem is reported.
    if (auto problem = CodeProblem(agent.code)) return problem;
    if (!values::IsDisplayText(agent.name, values::kMaxNameChars)) {
        return "name " + Quoted(agent.name) + " must be 1 to " +
               std::to_string(values::kMaxNameChars) +
               " characters of UTF-8 text that Windows-1252 can show, without control "
               "characters or \"!\"";
    }
    return QueuesProblem(agent.queues);
}

std::optional<std::string> QueuesProblem(const std::vector<std::string>& queues) {
    if (queues.size() > values::kMaxQueuesPerAgent) {
        return "at most " + std::to_string(values::kMaxQueuesPerAgent) + " queues per agent";
    }
    for (std::size_t i = 0; i < queues.size(); ++i) {
        if (!values::IsQueueName(queues[i])) {
            return "queue name " + Quoted(queues[i]) + " must be 1 to " +
                   std::to_string(values::kMaxQueueNameBytes) +
                   " bytes of letters, digits, \"-\", \"_\" and \".\"";
        }
        // For example, with queues a, b, a, the third is reported as given twice.
        for (std::size_t j = 0; j < i; ++j) {
            if (queues[j] == queues[i]) return "queue " + Quoted(queues[i]) + " is given twice";
        }
    }
    return std::nullopt;
}

std::optional<std::string> PauseProblem(const PauseReasonRecord& pause) {
    // Checked before the text, so a bad id hides a bad text.
    if (pause.id < 1 || pause.id > values::kMaxPauseId) {
        return "pause id must be a whole number from 1 to " + std::to_string(values::kMaxPauseId);
    }
    if (!values::IsDisplayText(pause.text, values::kMaxPauseTextChars)) {
        return "pause text " + Quoted(pause.text) + " must be 1 to " +
               std::to_string(values::kMaxPauseTextChars) +
               " characters of UTF-8 text that Windows-1252 can show, without control "
               "characters or \"!\"";
    }
    return std::nullopt;
}

// db_ is held by reference, so the database must outlive this object. agents_ orders by length,
// then code, listing 9 before 10 before 100.
Provisioning::Provisioning(sql::Database& db)
    : db_(db),
      agent_exists_(db.Prepare("SELECT 1 FROM agents WHERE code = ?1")),
      upsert_agent_(db.Prepare("INSERT INTO agents (code, name, password_hash) VALUES (?1, ?2, ?3)"
                               " ON CONFLICT (code) DO UPDATE SET name = excluded.name,"
                               " password_hash = excluded.password_hash")),
      set_hash_(db.Prepare("UPDATE agents SET password_hash = ?2 WHERE code = ?1")),
      delete_agent_(db.Prepare("DELETE FROM agents WHERE code = ?1")),
      clear_queues_(db.Prepare("DELETE FROM agent_queues WHERE agent = ?1")),
      insert_queue_(
          db.Prepare("INSERT INTO agent_queues (agent, position, queue) VALUES (?1, ?2, ?3)")),
      pause_exists_(db.Prepare("SELECT 1 FROM pause_reasons WHERE id = ?1")),
      pause_with_text_(db.Prepare("SELECT id FROM pause_reasons WHERE text = ?1")),
      upsert_pause_(db.Prepare("INSERT INTO pause_reasons (id, text) VALUES (?1, ?2)"
                               " ON CONFLICT (id) DO UPDATE SET text = excluded.text")),
      delete_pause_(db.Prepare("DELETE FROM pause_reasons WHERE id = ?1")),
      agents_(db.Prepare("SELECT code, name FROM agents ORDER BY length(code), code")),
      queues_(db.Prepare("SELECT queue FROM agent_queues WHERE agent = ?1 ORDER BY position")),
      pauses_(db.Prepare("SELECT id, text FROM pause_reasons ORDER BY id")) {}

bool Provisioning::HasAgent(const std::string& code) {
    sql::Use q(agent_exists_);
    // Step is true when a row exists.
    return q->Bind(1, code).Step();
}

void Provisioning::RequireAgent(const std::string& code) {
    // The format is checked first, so a malformed code gets that message rather than "no agent".
    if (auto problem = CodeProblem(code)) throw AdminError(*problem);
    if (!HasAgent(code)) throw AdminError("no agent " + code);
}

void Provisioning::WriteQueues(const std::string& code, const std::vector<std::string>& queues) {
    {
        // The scope ends this use before the inserts. The list is replaced whole, and positions 0,
        // 1, ... keep the given order.
        sql::Use q(clear_queues_);
        q->Bind(1, code).Run();
    }
    for (std::size_t i = 0; i < queues.size(); ++i) {
        sql::Use q(insert_queue_);
        q->Bind(1, code).Bind(2, static_cast<std::int64_t>(i)).Bind(3, queues[i]).Run();
    }
}

void Provisioning::AddAgent(const AgentRecord& agent, const std::string& password_hash) {
    if (auto problem = AgentProblem(agent)) throw AdminError(*problem);
    sql::Transaction tx(db_);
    // Checked inside the transaction, so the upsert's update branch is never reached from here.
    if (HasAgent(agent.code)) {
        throw AdminError("agent " + agent.code +
                         " exists already (agent password, agent queues or agent remove)");
    }
    sql::Use q(upsert_agent_);
    q->Bind(1, agent.code).Bind(2, agent.name).Bind(3, password_hash).Run();
    WriteQueues(agent.code, agent.queues);
    tx.Commit();
}

void Provisioning::SetQueues(const std::string& code, const std::vector<std::string>& queues) {
    // The queues are validated before the transaction opens, and the agent's existence is checked
    // inside it.
    if (auto problem = QueuesProblem(queues)) throw AdminError(*problem);
    sql::Transaction tx(db_);
    RequireAgent(code);
    WriteQueues(code, queues);
    tx.Commit();
}

void Provisioning::SetPassword(const std::string& code, const std::string& password_hash) {
    sql::Transaction tx(db_);
    // The hash is stored as given, without checks.
    RequireAgent(code);
    sql::Use q(set_hash_);
    q->Bind(1, code).Bind(2, password_hash).Run();
    tx.Commit();
}

void Provisioning::RemoveAgent(const std::string& code) {
    sql::Transaction tx(db_);
    RequireAgent(code);
    sql::Use q(delete_agent_);
    q->Bind(1, code).Run();  // its queues go with it (ON DELETE CASCADE)
    tx.Commit();
}

std::optional<int> Provisioning::PauseWithText(const std::string& text) {
    sql::Use q(pause_with_text_);
    if (!q->Bind(1, text).Step()) return std::nullopt;
    return static_cast<int>(q->Int(0));
}

void Provisioning::WritePause(const PauseReasonRecord& pause) {
    // The same text on the same id passes, so rewriting a reason with its own text is allowed.
    const auto same_text = PauseWithText(pause.text);
    if (same_text && *same_text != pause.id) {
        throw AdminError("pause reason " + std::to_string(*same_text) + " has the text " +
                         Quoted(pause.text) + " already");
    }
    sql::Use q(upsert_pause_);
    q->Bind(1, pause.id).Bind(2, pause.text).Run();
}

void Provisioning::AddPause(const PauseReasonRecord& pause) {
    if (auto problem = PauseProblem(pause)) throw AdminError(*problem);
    sql::Transaction tx(db_);
    {
        sql::Use q(pause_exists_);
        if (q->Bind(1, pause.id).Step()) {
            throw AdminError("pause reason " + std::to_string(pause.id) +
                             " exists already (pause remove it first)");
        }
    }
    WritePause(pause);
    tx.Commit();
}

void Provisioning::RemovePause(int id) {
    sql::Transaction tx(db_);
    sql::Use q(delete_pause_);
    q->Bind(1, id).Run();
    // No row deleted means no such id, and the throw skips Commit.
    if (db_.Changes() == 0) throw AdminError("no pause reason " + std::to_string(id));
    tx.Commit();
}

Listing Provisioning::List() {
    Listing out;
    {
        sql::Use q(agents_);
        while (q->Step()) out.agents.push_back({q->Text(0), q->Text(1), {}});
    }
    for (auto& agent : out.agents) {
        // One prepared query is reused for every agent, each use scoped to one iteration.
        sql::Use q(queues_);
        q->Bind(1, agent.code);
        while (q->Step()) agent.queues.push_back(q->Text(0));
    }
    sql::Use q(pauses_);
    while (q->Step()) out.pauses.push_back({static_cast<int>(q->Int(0)), q->Text(1)});
    return out;
}

void Provisioning::Apply(const ImportPlan& plan) {
    sql::Transaction tx(db_);
    std::string refused;
    // Rows are not validated here. An existing code gets the new name and hash, and its queues are
    // replaced.
    for (const auto& row : plan.agents) {
        sql::Use q(upsert_agent_);
        q->Bind(1, row.agent.code).Bind(2, row.agent.name).Bind(3, row.password_hash).Run();
        WriteQueues(row.agent.code, row.agent.queues);
    }
    for (const auto& row : plan.pauses) {
        try {
            // WritePause sees the rows written earlier in this plan, so two rows with one text and
            // different ids clash at the later one.
            WritePause(row.pause);
        } catch (const AdminError& e) {
            // Every refused row is collected, so all of them are reported, not just the first.
            refused += "line " + std::to_string(row.line) + ": " + e.what() + "\n";
        }
    }
    // Throwing before Commit leaves the agents written above uncommitted too.
    if (!refused.empty()) throw AdminError(refused + "nothing was imported");
    tx.Commit();
}

}  // namespace daduzo::server
