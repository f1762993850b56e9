// What the web service reads back from the model.
#include <ctime>
#include <set>

#include "call_centre.h"

namespace daduzo::sim {

using nlohmann::ordered_json;

namespace {

std::string ClockTime(SimTime t) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
    std::tm local{};
    localtime_r(&seconds, &local);
    char out[16];
    std::strftime(out, sizeof out, "%H:%M:%S", &local);
    return out;
}

}  // namespace

// The agent a phone shows: the one logged in there, else the last one who was.
const CallCentre::Agent* CallCentre::ShownAt(std::string_view ramal) const {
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
    now_ = clock_();
    return AtendText(ramal);
}

// One "key!value" line per item, every item always present, so that the desktop
// never keeps a value the server has dropped.
std::string CallCentre::AtendText(std::string_view ramal) const {
    const Agent* a = ShownAt(ramal);
    const bool logged = a && a->logged_in && a->ramal == ramal;
    std::string out;
    const auto line = [&out](std::string_view key, const std::string& value) {
        out.append(key).append("!").append(value).append("\r\n");
    };
    line("login", logged ? "Logado" : "Deslogado");
    line("membername", a ? a->config.name + "!Agent/" + a->config.code : "!");
    const bool paused = logged && a->paused;
    line("pausa", paused ? "S!" + std::to_string(a->pause_reason) + "!" +
                               std::to_string(Seconds(a->pause_since))
                         : "N!!");
    line("tipo_atendimento", a && a->automatic ? "1" : "0");
    const Call* call = logged && a->call ? &*a->call : nullptr;
    std::string fila;
    if (call) fila = call->queue.empty() ? "Dial" : call->queue;
    if (call && call->ringing) fila += " chamando";
    line("bina", call ? call->number + "!" + fila : "!");
    line("binadac", call ? call->dac : "");
    line("binatime", call && !call->ringing ? std::to_string(Seconds(call->answered)) : "");
    line("consulta", call ? call->consulta : "");
    std::string queues;
    if (logged) {
        for (const auto& q : a->queues) queues += q + "|";
    }
    line("listafila", queues);
    return out;
}

ordered_json CallCentre::ListaFilaAgente(std::string_view agente) const {
    ordered_json out = ordered_json::array();
    if (const Agent* a = FindAgent(agente)) {
        for (const auto& q : a->config.queues) {
            out.push_back({{"agente", "Agent/" + a->config.code}, {"fila", q}});
        }
    }
    return out;
}

std::string CallCentre::NomeAgente(std::string_view agente) const {
    const Agent* a = FindAgent(agente);
    return a ? a->config.name : "";
}

ordered_json CallCentre::ListaAtendRamal(std::string_view ramal) const {
    ordered_json out = ordered_json::array();
    if (const auto it = recent_.find(std::string(ramal)); it != recent_.end()) {
        for (const auto& r : it->second) {
            out.push_back({{"hora", ClockTime(r.start)},
                           {"duracao", std::to_string(r.seconds)},
                           {"dac", r.dac},
                           {"fila", r.fila},
                           {"numero", r.numero}});
        }
    }
    return out;
}

ordered_json CallCentre::ListaPausa() const {
    ordered_json out = ordered_json::array();
    for (const auto& p : config_.pauses)
        out.push_back({{"id", p.id}, {"descricao", p.description}});
    return out;
}

std::string CallCentre::Pendencia() const {
    std::string out;
    for (const auto& q : config_.queues) {
        if (!out.empty()) out += ' ';
        out += q.name + "(" + std::to_string(waiting_.at(q.name).size()) + ")";
    }
    return out;
}

std::vector<std::string> CallCentre::Ramais() const {
    std::set<std::string> ramais;
    for (const auto& [ramal, code] : last_agent_at_) ramais.insert(ramal);
    for (const auto& a : agents_) {
        if (a.logged_in) ramais.insert(a.ramal);
    }
    return {ramais.begin(), ramais.end()};
}

CallCentre::Snapshot CallCentre::Snap() const {
    Snapshot s;
    for (const auto& ramal : Ramais()) s.atend[ramal] = AtendText(ramal);
    for (const auto& q : config_.queues) {
        bool free = false;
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
