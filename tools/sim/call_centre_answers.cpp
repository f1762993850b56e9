// What the web service reads back from the model.
#include <set>

#include "call_centre.h"
#include "service/answer_formats.h"

namespace daduzo::sim {

using nlohmann::ordered_json;

// The agent a phone shows: the one logged in there, else the last one who was.
const CallCentre::Agent* CallCentre::ShownAt(std::string_view ramal) const {
    // The agent logged in at this ramal comes first. Otherwise it is the agent last recorded
    // there, who may now be logged in at another phone. A ramal never seen gives null.
    const Agent* last = nullptr;
    for (const auto& a : agents_) {
        if (a.logged_in && a.ramal == ramal) return &a;
    }
    if (const auto it = last_agent_at_.find(std::string(ramal)); it != last_agent_at_.end()) {
        last = FindAgent(it->second);
    }
    return last;
}

std::string CallCentre::AtendInfo(std::string_view ramal) {
    // Refreshes now_ so the elapsed seconds are current, whereas snapshots call AtendText with
    // Mutate's instant.
    now_ = clock_();
    return AtendText(ramal);
}

std::string CallCentre::AtendText(std::string_view ramal) const {
    const Agent* a = ShownAt(ramal);
    // An agent who is remembered here but logged in elsewhere is shown by name, with no pause,
    // call or queues.
    const bool logged = a && a->logged_in && a->ramal == ramal;
    service::AtendInfo info;
    info.logged_in = logged;
    if (a) info.member = {a->config.name, a->config.code};
    if (logged && a->paused) {
        info.pause = {std::to_string(a->pause_reason), Seconds(a->pause_since)};
    }
    info.automatic = a && a->automatic;
    if (logged && a->call) {
        const Call& c = *a->call;
        // A ringing call shows 0 seconds; once answered, seconds count from the answer.
        info.call = {c.number, c.queue,   c.ringing, c.ringing ? 0 : Seconds(c.answered),
                     c.dac,    c.consulta};
    }
    if (logged) info.queues = a->queues;
    return service::AtendInfoText(info);
}

ordered_json CallCentre::ListaFilaAgente(std::string_view agente) const {
    const Agent* a = FindAgent(agente);
    // Lists the agent's configured queues, not the ones it is logged into; an unknown agent gives
    // an empty array.
    return a ? service::QueueListJson(a->config.code, a->config.queues) : ordered_json::array();
}

std::string CallCentre::NomeAgente(std::string_view agente) const {
    const Agent* a = FindAgent(agente);
    return a ? a->config.name : "";
}

ordered_json CallCentre::ListaAtendRamal(std::string_view ramal) const {
    std::vector<service::RecentCallRow> rows;
    if (const auto it = recent_.find(std::string(ramal)); it != recent_.end()) {
        // Newest first, because EndCall pushes to the front; start is converted to a time_t.
        for (const auto& r : it->second) {
            rows.push_back({std::chrono::system_clock::to_time_t(r.start), r.seconds, r.dac, r.fila,
                            r.numero});
        }
    }
    return service::RecentCallsJson(rows);
}

ordered_json CallCentre::ListaPausa() const {
    std::vector<std::pair<int, std::string>> reasons;
    for (const auto& p : config_.pauses) reasons.emplace_back(p.id, p.description);
    return service::PauseListJson(reasons);
}

std::string CallCentre::Pendencia() const {
    std::vector<std::pair<std::string, int>> waiting;
    for (const auto& q : config_.queues) {
        // at() relies on the constructor having created a line for each configured queue.
        waiting.emplace_back(q.name, static_cast<int>(waiting_.at(q.name).size()));
    }
    return service::PendenciaText(waiting);
}

std::vector<std::string> CallCentre::Ramais() const {
    // The union of remembered and logged-in ramals; the set removes duplicates and sorts them.
    std::set<std::string> ramais;
    for (const auto& [ramal, code] : last_agent_at_) ramais.insert(ramal);
    for (const auto& a : agents_) {
        if (a.logged_in) ramais.insert(a.ramal);
    }
    return {ramais.begin(), ramais.end()};
}

CallCentre::Snapshot CallCentre::Snap() const {
    Snapshot s;
    // Both snapshots in one Mutate share now_, so elapsed seconds are identical and only real
    // changes differ.
    for (const auto& ramal : Ramais()) s.atend[ramal] = AtendText(ramal);
    for (const auto& q : config_.queues) {
        bool free = false;
        // A queue counts as free if any agent is available for it.
        for (const auto& a : agents_) free = free || Available(a, q.name);
        s.available[q.name] = free;
    }
    s.pendencia = Pendencia();
    return s;
}

ordered_json CallCentre::State() {
    now_ = clock_();
    ordered_json agents = ordered_json::array();
    for (const auto& a : agents_) {
        ordered_json j = {{"code", a.config.code},    {"name", a.config.name},
                          {"logged_in", a.logged_in}, {"ramal", a.ramal},
                          {"queues", a.queues},       {"paused", a.paused},
                          {"automatic", a.automatic}, {"call", nullptr}};
        // Pause fields appear only while paused; "call" stays null when the agent has no call.
        if (a.paused) {
            j["pause_reason"] = a.pause_reason;
            j["pause_seconds"] = Seconds(a.pause_since);
        }
        if (a.call) {
            const Call& c = *a.call;
            j["call"] = {{"id", c.id},
                         {"number", c.number},
                         {"queue", c.queue},
                         {"dac", c.dac},
                         {"ringing", c.ringing},
                         {"seconds", c.ringing ? 0 : Seconds(c.answered)},
                         {"consulta", c.consulta}};
        }
        agents.push_back(std::move(j));
    }
    ordered_json waiting = ordered_json::object();
    // Waiting calls are listed per configured queue, in line order.
    for (const auto& q : config_.queues) {
        ordered_json calls = ordered_json::array();
        for (const auto& c : waiting_.at(q.name)) {
            calls.push_back({{"id", c.id}, {"number", c.number}, {"dac", c.dac}});
        }
        waiting[q.name] = std::move(calls);
    }
    return {{"agents", std::move(agents)}, {"waiting", std::move(waiting)}};
}

}  // namespace daduzo::sim
