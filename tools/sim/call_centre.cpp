/*
 * Implements the call-centre model's constructor, its lookups and every command that changes it.
 * Each public command wraps its change in Mutate, which reads the clock once and snapshots what
 * the desktop can see. It then applies the change, lets Dispatch ring free agents for waiting
 * calls, and emits update events for whatever the two snapshots show changed. Commands check their
 * input first and return an Outcome error before changing any agent or queue. Agents are found by
 * code, by the phone they are logged in at, or by channel. Tick drives the time-based steps and
 * drops callers who have waited too long.
 */
#include "call_centre.h"

#include <algorithm>
#include <cstdio>

#include "core/text.h"

namespace daduzo::sim {

namespace ev = events;

namespace {

// True only when the length lies within [min, max] and every character is an ASCII digit. With
// bounds 1 and 20, "2001" passes, while "" and "20a1" fail.
bool AllDigits(std::string_view s, std::size_t min, std::size_t max) {
    return s.size() >= min && s.size() <= max &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Builds the device name that DeviceStateChange events use for an agent; code "1234" gives
// "Local/1234@agentes".
std::string LocalDevice(const std::string& code) {
    return "Local/" + code + "@agentes";
}

// Splits a '|'-separated queue list and drops empty pieces, so "a||b|" gives {"a", "b"} and ""
// gives an empty vector.
std::vector<std::string> SplitQueues(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        // A missing '|' makes find return npos, which is clamped to size so that the last piece is
        // still taken; start then becomes size + 1 and the loop ends.
        const auto bar = std::min(text.find('|', start), text.size());
        if (bar > start) out.emplace_back(text.substr(start, bar - start));
        start = bar + 1;
    }
    return out;
}

}  // namespace

CallCentre::CallCentre(SimConfig config, Timings timings, SimClock clock, SimRandom& random,
                       EventSink sink)
    : config_(std::move(config)),
      timings_(timings),
      clock_(std::move(clock)),
      random_(random),
      sink_(std::move(sink)) {
    // Every configured agent starts logged out with its configured answer mode. Its configured
    // ramal is remembered so that the phone shows an agent before anyone logs in; when two agents
    // share a ramal, the later one in the list wins.
    for (const auto& c : config_.agents) {
        agents_.push_back({});
        agents_.back().config = c;
        agents_.back().automatic = c.automatic;
        last_agent_at_[c.ramal] = c.code;
    }
    // Creates an empty line for each configured queue, because Pendencia, State and the snapshots
    // look queues up with at().
    for (const auto& q : config_.queues) waiting_[q.name];
}

// Every change runs here: the events that tell the change itself come from the
// change; the update events that the desktop listens for are derived from what
// actually differs afterwards, so none is forgotten and none is sent in vain.
template <class F>
Outcome CallCentre::Mutate(F&& change) {
    // The clock is read once per command, so every event and every elapsed-seconds figure in this
    // change, including both snapshots, uses the same instant.
    now_ = clock_();
    const Snapshot before = Snap();
    Outcome outcome = change();
    // Dispatch runs after the change and before the second snapshot, so a newly offered or
    // returned call, or a newly freed agent, rings at once and the ringing shows up in the
    // differences.
    Dispatch();
    AnnounceDifferences(before);
    return outcome;
}

void CallCentre::AnnounceDifferences(const Snapshot& before) {
    const Snapshot after = Snap();
    for (const auto& [queue, free] : after.available) {
        // Both snapshots hold every configured queue, so at() finds the key. For example, if queue
        // "vendas" goes from having a free agent to none, "Queue:vendas_avail" is sent as INUSE.
        if (before.available.at(queue) != free) {
            Emit(ev::DeviceStateChange("Queue:" + queue + "_avail", free ? "NOT_INUSE" : "INUSE"));
        }
    }
    // The whole waiting-count text is compared, so any number of queue changes yields a single
    // "fila" update.
    if (before.pendencia != after.pendencia) Emit(ev::UserEvent("DaduzoUpdate", "fila"));
    for (const auto& [ramal, text] : after.atend) {
        const auto it = before.atend.find(ramal);
        // A ramal absent from the first snapshot, such as one used for the first time by a login,
        // counts as changed.
        if (it == before.atend.end() || it->second != text) {
            Emit(ev::UserEvent("DaduzoUpdate", ramal));
        }
    }
}

// --- Lookups

CallCentre::Agent* CallCentre::FindAgent(std::string_view agente) {
    // Delegates to the const overload so the lookup rules exist in one place.
    return const_cast<Agent*>(std::as_const(*this).FindAgent(agente));
}

const CallCentre::Agent* CallCentre::FindAgent(std::string_view agente) const {
    // Strips an "Agent/" prefix in any letter case, so "agent/1234" finds code "1234"; the code
    // comparison itself is case-sensitive. substr on a string shorter than 6 characters returns
    // the whole string.
    if (text::AsciiLower(agente.substr(0, 6)) == "agent/") agente.remove_prefix(6);
    for (const auto& a : agents_) {
        if (a.config.code == agente) return &a;
    }
    return nullptr;
}

CallCentre::Agent* CallCentre::LoggedAt(std::string_view ramal) {
    // Only logged-in agents count, and Login allows at most one agent per ramal.
    for (auto& a : agents_) {
        if (a.logged_in && a.ramal == ramal) return &a;
    }
    return nullptr;
}

// The desktop sends its channel without the technology ("2001" for "SIP/2001").
CallCentre::Agent* CallCentre::ByChannel(std::string_view canal) {
    // Both sides are lowercased. A match is either the full channel or the part after its first
    // slash, so with a configured channel "PJSIP/2001" both "pjsip/2001" and "2001" find the
    // agent.
    const std::string wanted = text::AsciiLower(canal);
    for (auto& a : agents_) {
        if (!a.logged_in) continue;
        const std::string full = text::AsciiLower(PhoneChannel(a.ramal));
        const auto slash = full.find('/');
        if (wanted == full || (slash != std::string::npos && wanted == full.substr(slash + 1))) {
            return &a;
        }
    }
    return nullptr;
}

std::string CallCentre::PhoneChannel(std::string_view ramal) const {
    // The channel of the first configured agent at this ramal wins; an unconfigured ramal such as
    // "3005" gets "SIP/3005".
    for (const auto& a : config_.agents) {
        if (a.ramal == ramal) return a.canal;
    }
    return "SIP/" + std::string(ramal);
}

const PauseReason* CallCentre::FindPause(int id) const {
    for (const auto& p : config_.pauses) {
        if (p.id == id) return &p;
    }
    return nullptr;
}

bool CallCentre::Available(const Agent& a, std::string_view queue) const {
    // Membership is checked against the queues the agent logged into, not its configured ones.
    return a.logged_in && !a.paused && !a.call &&
           std::find(a.queues.begin(), a.queues.end(), queue) != a.queues.end();
}

ev::Channel CallCentre::NewChannel(std::string name_prefix) {
    char suffix[16];
    // The counter is incremented before use, so the first channel ends in "-00000001" and the 42nd
    // in "-0000002a".
    std::snprintf(suffix, sizeof suffix, "-%08x", ++channel_seq_);
    const auto epoch =
        std::chrono::duration_cast<std::chrono::seconds>(now_.time_since_epoch()).count();
    ev::Channel c;
    c.name = std::move(name_prefix) + suffix;
    // The uniqueid is "<epoch seconds>.<sequence>", and the sequence differs for each channel
    // created.
    c.uniqueid = std::to_string(epoch) + "." + std::to_string(channel_seq_);
    return c;
}

int CallCentre::Seconds(SimTime since) const {
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(now_ - since).count();
    // If the clock goes backwards, the result is 0 rather than a negative count.
    return s < 0 ? 0 : static_cast<int>(s);
}

// --- Commands of the web service

bool CallCentre::CheckPassword(std::string_view agente, std::string_view senha) const {
    const Agent* a = FindAgent(agente);
    // An unknown agent gives false.
    return a && a->config.password == senha;
}

Outcome CallCentre::Login(std::string_view filas, std::string_view ramal, std::string_view agente,
                          std::string_view senha) {
    return Mutate([&]() -> Outcome {
        Agent* a = FindAgent(agente);
        // The checks run in this order: password, ramal, a non-empty queue list, then each queue
        // against the agent's configured queues. The first failure is returned and nothing has
        // changed yet.
        if (!a || a->config.password != senha) return Outcome::Error("Senha não confere.");
        if (!AllDigits(ramal, 1, 20)) return Outcome::Error("Ramal inválido.");
        auto queues = SplitQueues(filas);
        if (queues.empty()) return Outcome::Error("Nenhuma fila informada.");
        for (const auto& q : queues) {
            const auto& own = a->config.queues;
            if (std::find(own.begin(), own.end(), q) == own.end()) {
                return Outcome::Error("Fila " + q + " não pertence ao agente.");
            }
        }
        // Logging in again first logs the agent off, so a new ramal or queue set is announced as
        // removal followed by addition.
        if (a->logged_in) DoLogoff(*a);
        // One agent per phone: whoever sat there is logged off.
        if (Agent* other = LoggedAt(ramal)) DoLogoff(*other);
        DoLogin(*a, ramal, std::move(queues));
        return {};
    });
}

// Logging in clears any pause and sets idle_since to now. Dispatch picks the earliest idle_since,
// so agents who were already idle get calls first.
void CallCentre::DoLogin(Agent& a, std::string_view ramal, std::vector<std::string> queues) {
    a.logged_in = true;
    a.ramal = ramal;
    a.queues = std::move(queues);
    a.paused = false;
    a.idle_since = now_;
    last_agent_at_[a.ramal] = a.config.code;
    // This phone channel exists only for the login events and is not stored.
    auto phone = NewChannel(PhoneChannel(a.ramal));
    phone.caller_num = a.ramal;
    phone.caller_name = a.config.name;
    phone.exten = "*9";
    Emit(ev::Newexten(phone, "AgentLogin", a.config.code));
    Emit(ev::Agent("AgentLogin", a.config.code, phone));
    for (const auto& q : a.queues) {
        Emit(ev::QueueMember("QueueMemberAdded", q, a.config.code, a.config.name, false, ""));
    }
    Emit(ev::DeviceStateChange(LocalDevice(a.config.code), "NOT_INUSE"));
}

Outcome CallCentre::Logoff(std::string_view agente) {
    return Mutate([&]() -> Outcome {
        Agent* a = FindAgent(agente);
        if (!a) return Outcome::Error("Agente desconhecido.");
        if (!a->logged_in) return Outcome::Error("Agente não está logado.");
        DoLogoff(*a);
        return {};
    });
}

void CallCentre::DoLogoff(Agent& a) {
    // The call is settled first, so its hangup or return-to-queue events come before the member
    // removals.
    if (a.call) {
        // A call still ringing goes back to its queue rather than being lost.
        if (a.call->ringing) {
            ReturnToQueue(a);
        } else {
            EndCall(a, EndReason::AgentHungUp);
        }
    }
    for (const auto& q : a.queues) {
        // QueueMemberRemoved reports the paused state before it is reset below.
        Emit(ev::QueueMember("QueueMemberRemoved", q, a.config.code, a.config.name, a.paused, ""));
    }
    auto phone = NewChannel(PhoneChannel(a.ramal));
    phone.caller_num = a.ramal;
    Emit(ev::Agent("AgentLogoff", a.config.code, phone));
    Emit(ev::DeviceStateChange(LocalDevice(a.config.code), "UNAVAILABLE"));
    // The ramal stays in last_agent_at_, so the phone still shows this agent, now logged out.
    a.logged_in = false;
    a.ramal.clear();
    a.queues.clear();
    a.paused = false;
}

Outcome CallCentre::Pausa(std::string_view agente, std::string_view flag, std::string_view motivo) {
    return Mutate([&]() -> Outcome {
        Agent* a = FindAgent(agente);
        if (!a) return Outcome::Error("Agente desconhecido.");
        if (!a->logged_in) return Outcome::Error("Agente não está logado.");
        // Flag "0" unpauses and leaves pause_reason as it was. Flag "1" needs motivo to be a whole
        // number that matches a configured pause id. Any other flag is refused.
        if (flag == "0") {
            a->paused = false;
        } else if (flag == "1") {
            const auto id = text::ParseWholeNumber(motivo);
            const PauseReason* reason = id ? FindPause(static_cast<int>(*id)) : nullptr;
            if (!reason) return Outcome::Error("Motivo de pausa inválido: " + std::string(motivo));
            a->paused = true;
            a->pause_reason = reason->id;
            a->pause_since = now_;
        } else {
            return Outcome::Error("Valor de pausa inválido: " + std::string(flag));
        }
        // The reason is looked up again to serve both branches; when unpausing, the events carry
        // an empty description.
        const PauseReason* reason = FindPause(a->pause_reason);
        for (const auto& q : a->queues) {
            Emit(ev::QueueMember("QueueMemberPause", q, a->config.code, a->config.name, a->paused,
                                 a->paused && reason ? reason->description : ""));
        }
        return {};
    });
}

Outcome CallCentre::ToggleAnswerMode(std::string_view agente) {
    return Mutate([&]() -> Outcome {
        Agent* a = FindAgent(agente);
        if (!a) return Outcome::Error("Agente desconhecido.");
        // The toggle also works for a logged-out agent. The message returns the new mode, "1" for
        // automatic and "0" otherwise.
        a->automatic = !a->automatic;
        return {true, a->automatic ? "1" : "0"};
    });
}

Outcome CallCentre::Command(std::string_view command, std::string_view canal) {
    return Mutate([&]() -> Outcome {
        Agent* a = ByChannel(canal);
        if (!a) return Outcome::Error("Nenhum agente logado no canal " + std::string(canal) + ".");
        return Control(*a, command);
    });
}

Outcome CallCentre::Control(Agent& a, std::string_view command) {
    if (!a.call) return Outcome::Error("Nenhuma ligação no ramal " + a.ramal + ".");
    Call& call = *a.call;
    // "#" and "*0" are accepted while ringing; every later command needs an answered call.
    if (command == "#") {
        if (!call.ringing) return Outcome::Error("A ligação já foi atendida.");
        Answer(a);
        return {};
    }
    if (command == "*0") {
        if (call.ringing) {
            ReturnToQueue(a);  // refusing a ringing call hands it to the next agent
        } else {
            EndCall(a, EndReason::AgentHungUp);
        }
        return {};
    }
    if (call.ringing) return Outcome::Error("A ligação ainda não foi atendida.");
    if (command == "*3") {
        if (call.consulta.empty()) return Outcome::Error("Nenhuma consulta em andamento.");
        EndConsult(a);
        return {};
    }
    if (command == "*4") return Transfer(a);
    // The form is "*2<digits>#". size > 3 requires at least one character between "*2" and "#", so
    // "*2#" falls through to the unknown-command error.
    if (command.size() > 3 && command.substr(0, 2) == "*2" && command.back() == '#') {
        // Drops the leading "*2" and the trailing "#", so "*22005#" gives target "2005".
        const auto target = command.substr(2, command.size() - 3);
        if (!AllDigits(target, 1, 20)) return Outcome::Error("Número de consulta inválido.");
        if (!call.consulta.empty()) return Outcome::Error("Já existe uma consulta em andamento.");
        StartConsult(a, std::string(target));
        return {};
    }
    return Outcome::Error("Comando desconhecido: " + std::string(command));
}

Outcome CallCentre::Dial(std::string_view numero, std::string_view canal) {
    return Mutate([&]() -> Outcome {
        const std::string lowered = text::AsciiLower(canal);
        const std::string_view prefix = "local/", suffix = "@agentes-dial";
        // The match ignores letter case. The length check ensures the agent code between the
        // prefix and suffix is not empty.
        if (lowered.size() <= prefix.size() + suffix.size() || !lowered.starts_with(prefix) ||
            !lowered.ends_with(suffix)) {
            return Outcome::Error("Canal inválido: " + std::string(canal));
        }
        // The code is cut from the original canal, so "Local/1234@agentes-dial" gives "1234" in
        // its own case.
        const auto code = canal.substr(prefix.size(), canal.size() - prefix.size() - suffix.size());
        Agent* a = FindAgent(code);
        if (!a || !a->logged_in) return Outcome::Error("Agente não está logado.");
        if (a->call) return Outcome::Error("O agente já está em uma ligação.");
        if (!AllDigits(numero, 1, 20)) return Outcome::Error("Número inválido.");

        Call call;
        call.id = next_id_++;
        call.number = numero;
        // A dialled call is answered at once and never rings. caller_leaves lets Tick end it after
        // the random duration, and its empty queue makes it appear as "Dial" in the recent list.
        call.offered = call.answered = now_;
        call.duration = random_.Between(timings_.min_call_seconds, timings_.max_call_seconds);
        call.caller_leaves = now_ + std::chrono::seconds(call.duration);
        call.local = NewChannel("Local/" + a->config.code + "@agentes-dial");
        call.local.name += ";2";
        call.local.caller_num = a->ramal;
        call.local.connected_num = call.number;
        call.local.exten = call.number;
        call.caller = NewChannel("SIP/operadora");
        call.caller.caller_num = call.number;
        call.caller.connected_num = a->ramal;
        call.phone = NewChannel(PhoneChannel(a->ramal));
        call.phone.caller_num = a->ramal;
        call.phone.caller_name = a->config.name;
        call.phone.connected_num = call.number;
        Emit(ev::Newchannel(call.local));
        Emit(ev::Newexten(call.local, "Dial", "SIP/operadora/" + call.number));
        Emit(ev::DialBegin(call.local, call.caller, "SIP/operadora/" + call.number));
        Emit(ev::DialEnd(call.local, call.caller, "ANSWER"));
        Emit(ev::NewConnectedLine(call.phone));
        Emit(ev::ExtensionStatus(a->ramal, PhoneChannel(a->ramal), 1));
        Emit(ev::DeviceStateChange(LocalDevice(a->config.code), "INUSE"));
        // The call is stored only after the events that read its channels.
        a->call = std::move(call);
        return {};
    });
}

// --- Traffic and control

Outcome CallCentre::OfferCall(std::string_view queue, std::string_view number, std::string_view dac,
                              int duration_seconds) {
    return Mutate([&]() -> Outcome {
        const auto q = std::find_if(config_.queues.begin(), config_.queues.end(),
                                    [&](const QueueConfig& c) { return c.name == queue; });
        if (q == config_.queues.end())
            return Outcome::Error("Fila desconhecida: " + std::string(queue));
        // Numbers need 3 to 20 digits. A DAC is optional; without one, the queue's first
        // configured DAC is used, or "" if it has none.
        if (!AllDigits(number, 3, 20)) return Outcome::Error("Número inválido.");
        if (!dac.empty() && !AllDigits(dac, 1, 20)) return Outcome::Error("DAC inválido.");
        if (duration_seconds < 0) return Outcome::Error("Duração inválida.");
        auto& line = waiting_[q->name];
        // The line is refused once it holds max_waiting_per_queue calls, 50 by default.
        if (line.size() >= timings_.max_waiting_per_queue) {
            return Outcome::Error("Fila " + q->name + " cheia.");
        }
        Call call;
        call.id = next_id_++;
        call.number = number;
        call.queue = q->name;
        call.dac = !dac.empty() ? std::string(dac) : (q->dacs.empty() ? "" : q->dacs.front());
        call.offered = now_;
        call.duration = duration_seconds > 0
                            ? duration_seconds
                            : random_.Between(timings_.min_call_seconds, timings_.max_call_seconds);
        call.caller = NewChannel("SIP/operadora");
        call.caller.caller_num = call.number;
        call.caller.context = "entrada";
        call.caller.exten = call.dac;
        Emit(ev::Newchannel(call.caller));
        // As on a real server, the caller enters the dialplan, which queues it.
        Emit(ev::Newexten(call.caller, "Queue", q->name));
        // The call joins at the tail, so with 2 already waiting both position and count are 3.
        Emit(ev::QueueCaller("QueueCallerJoin", call.caller, q->name, line.size() + 1,
                             line.size() + 1));
        line.push_back(std::move(call));
        // The message carries the new call id, for example "7". Mutate's Dispatch may ring the
        // call before this command returns.
        return {true, std::to_string(line.back().id)};
    });
}

Outcome CallCentre::CallerHangup(std::string_view ramal) {
    return Mutate([&]() -> Outcome {
        // The call is found by the logged-in agent's ramal; a ringing call is also ended here.
        Agent* a = LoggedAt(ramal);
        if (!a || !a->call)
            return Outcome::Error("Nenhuma ligação no ramal " + std::string(ramal) + ".");
        EndCall(*a, EndReason::CallerHungUp);
        return {};
    });
}

void CallCentre::Tick() {
    Mutate([&]() -> Outcome {
        for (auto& a : agents_) {
            if (!a.call) continue;
            // A ringing call is answered by an automatic agent after auto_answer (2 s by default);
            // otherwise it returns to its queue after ring_timeout (20 s). Mutate's Dispatch then
            // rings the returned call again, preferring agents idle longer than the one it left.
            if (a.call->ringing) {
                const auto rang = now_ - a.call->ring_start;
                if (a.automatic && rang >= timings_.auto_answer) {
                    Answer(a);
                } else if (rang >= timings_.ring_timeout) {
                    ReturnToQueue(a);
                }
            } else if (now_ >= a.call->caller_leaves) {
                EndCall(a, EndReason::CallerHungUp);
            }
        }
        ExpireWaiting();
        return {};
    });
}

void CallCentre::ExpireWaiting() {
    for (auto& [queue, line] : waiting_) {
        for (auto it = line.begin(); it != line.end();) {
            // Waiting time counts from offered, which ReturnToQueue keeps, so time spent ringing
            // also counts. With abandon at 180 s, a call offered at t is dropped at t + 180 s.
            if (now_ - it->offered < timings_.abandon) {
                ++it;
                continue;
            }
            const auto position = static_cast<std::size_t>(it - line.begin()) + 1;
            // The position is counted from 1, and the count is the number left once this call is
            // removed.
            Emit(ev::QueueCaller("QueueCallerAbandon", it->caller, queue, position,
                                 line.size() - 1));
            Emit(ev::Hangup(it->caller));
            // erase returns the next call, so the iterator is not advanced again.
            it = line.erase(it);
        }
    }
}

}  // namespace daduzo::sim
