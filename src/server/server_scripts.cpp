/*
 * Answers the desk service's calls for one Asterisk. Each call checks its string arguments with
 * values.h and reads the directory (agents, pause reasons, recent calls) and the telephony view.
 * It returns an Answer built by the service formatters, or a Refusal with a desk message and
 * sometimes a 403 or 503 status. Password checks pass through password_gate_, which bounds how
 * many run at once. Calls that change Asterisk state go through Run, which refuses while AMI is
 * down and calls nothing then.
 */
#include "server/server_scripts.h"

#include <algorithm>

#include "server/values.h"
#include "service/answer_formats.h"

namespace daduzo::server {

namespace {

using service::Refusal;

constexpr char kBadAgent[] = "Agente inválido.";
constexpr char kBadRamal[] = "Ramal inválido.";
constexpr char kBadPassword[] = "Senha inválida.";
constexpr char kWrongPassword[] = "Senha não confere.";

// Clamps at zero, so a start time after `now` reads as 0: now 100 and then 130 give 0, not -30.
std::int64_t Since(std::int64_t now, std::int64_t then) {
    return std::max<std::int64_t>(0, now - then);
}

}  // namespace

// The number of concurrent password checks is clamped to 1..64: 0 becomes 1 and 200 becomes 64.
ServerScripts::ServerScripts(Deps deps)
    : deps_(std::move(deps)),
      password_gate_(std::clamp<std::ptrdiff_t>(deps_.password_checks, 1, 64)) {}

// Returns nullopt when no slot frees within password_wait. The slot is released on both the normal
// and the throwing path, so an exception from CheckPassword cannot shrink the gate.
std::optional<bool> ServerScripts::PasswordMatches(const std::string& code,
                                                   const std::string& senha) {
    if (!password_gate_.try_acquire_for(deps_.password_wait)) return std::nullopt;
    bool matches = false;
    try {
        matches = deps_.directory.CheckPassword(code, senha);
    } catch (...) {
        password_gate_.release();
        throw;
    }
    password_gate_.release();
    return matches;
}

// `refusal` is set only when nullopt is returned. A malformed name and an unknown code get
// different messages.
std::optional<AgentRecord> ServerScripts::KnownAgent(const std::string& agente, Answer& refusal) {
    const auto code = values::AgentCodeOf(agente);
    if (!code) {
        refusal = Refusal(kBadAgent);
        return std::nullopt;
    }
    auto agent = deps_.directory.FindAgent(*code);
    if (!agent) refusal = Refusal("Agente desconhecido.");
    return agent;
}

// Matches exact text and returns the first id found. The schema makes pause texts unique, so at
// most one matches. A reason Asterisk holds that the directory lacks gives nullopt, which
// GetAtendInfo sends as an empty id.
std::optional<std::string> ServerScripts::PauseIdOf(const std::string& reason_text) {
    for (const auto& r : deps_.directory.PauseReasons()) {
        if (r.text == reason_text) return std::to_string(r.id);
    }
    return std::nullopt;
}

// AMI is checked before `command` runs, so nothing is sent while it is down.
ServerScripts::Answer ServerScripts::Run(const std::function<CommandResult()>& command) {
    if (!deps_.telephony.AmiUp()) {
        return service::CommandAnswer(false,
                                      "Sem conexão com o Asterisk; tente de novo em instantes.");
    }
    const CommandResult result = command();
    return service::CommandAnswer(result.ok, result.message);
}

ServerScripts::Answer ServerScripts::GetAtendInfo(const std::string& ramal) {
    if (!values::IsCode(ramal)) return Refusal(kBadRamal);
    const ExtensionView v = deps_.telephony.Extension(ramal);
    const std::int64_t now = deps_.now();
    service::AtendInfo info;
    info.logged_in = v.logged_in;
    // An agent missing from the directory still shows its code, with an empty name.
    if (!v.agente.empty()) {
        const auto agent = deps_.directory.FindAgent(v.agente);
        info.member = {agent ? agent->name : "", v.agente};
    }
    if (v.logged_in && v.paused) {
        info.pause = {PauseIdOf(v.pause_reason).value_or(""), Since(now, v.paused_since)};
    }
    info.automatic = v.automatic;
    // A call that has not started (started 0) reports 0 seconds instead of time since the epoch.
    if (v.call) {
        const CallView& c = *v.call;
        info.call = {c.numero, c.fila,    c.ringing, c.started ? Since(now, c.started) : 0,
                     c.dac,    c.consulta};
    }
    if (v.logged_in) info.queues = v.queues;
    return service::TextAnswer(service::AtendInfoText(info));
}

// An unknown agent gets an empty queue list, not a refusal.
ServerScripts::Answer ServerScripts::ListaFilaAgente(const std::string& agente) {
    const auto code = values::AgentCodeOf(agente);
    if (!code) return Refusal(kBadAgent);
    const auto agent = deps_.directory.FindAgent(*code);
    return service::JsonAnswer(
        service::QueueListJson(*code, agent ? agent->queues : std::vector<std::string>{}));
}

ServerScripts::Answer ServerScripts::GetAgente(const std::string& agente) {
    const auto code = values::AgentCodeOf(agente);
    if (!code) return Refusal(kBadAgent);
    const auto agent = deps_.directory.FindAgent(*code);
    // An unknown agent gets empty text.
    return service::TextAnswer(agent ? agent->name : "");
}

ServerScripts::Answer ServerScripts::ListaAtendRamal(const std::string& ramal) {
    if (!values::IsCode(ramal)) return Refusal(kBadRamal);
    std::vector<service::RecentCallRow> rows;
    for (const auto& c : deps_.directory.RecentCalls(ramal, kRecentCalls)) {
        rows.push_back({c.started, c.seconds, c.dac, c.fila, c.numero});
    }
    return service::JsonAnswer(service::RecentCallsJson(rows));
}

ServerScripts::Answer ServerScripts::ListaPausa() {
    std::vector<std::pair<int, std::string>> reasons;
    for (const auto& r : deps_.directory.PauseReasons()) reasons.emplace_back(r.id, r.text);
    return service::JsonAnswer(service::PauseListJson(reasons));
}

// Copies the waiting entries into the container PendenciaText takes.
ServerScripts::Answer ServerScripts::GetPendencia() {
    const auto waiting = deps_.telephony.Waiting();
    return service::TextAnswer(service::PendenciaText({waiting.begin(), waiting.end()}));
}

// Cheap format checks come first, so a malformed request never takes a password slot. A busy gate
// gives 503. A wrong password and an agent removed after the check both give the same 403. Each
// requested queue must be one of the agent's: with queues {"1","2"}, fila "1,3" is refused naming
// queue 3.
ServerScripts::Answer ServerScripts::LoginAgente(const std::string& fila, const std::string& ramal,
                                                 const std::string& agente,
                                                 const std::string& senha) {
    const auto code = values::AgentCodeOf(agente);
    if (!code) return Refusal(kBadAgent);
    if (!values::IsCode(ramal)) return Refusal(kBadRamal);
    if (fila.empty()) return Refusal("Nenhuma fila informada.");
    const auto queues = values::SplitQueueList(fila);
    if (!queues) return Refusal("Lista de filas inválida.");
    if (!values::IsPassword(senha)) return Refusal(kBadPassword);
    const auto matches = PasswordMatches(*code, senha);
    if (!matches) return Refusal("Servidor ocupado; tente de novo.", 503);
    const auto agent = *matches ? deps_.directory.FindAgent(*code) : std::nullopt;
    if (!agent) return Refusal(kWrongPassword, 403);
    for (const auto& q : *queues) {
        if (std::find(agent->queues.begin(), agent->queues.end(), q) == agent->queues.end()) {
            return Refusal("Fila " + q + " não pertence ao agente.");
        }
    }
    return Run([&] {
        const ExtensionView there = deps_.telephony.Extension(ramal);
        // The agent keeps the answering mode last seen for them at this phone.
        const bool automatic = there.agente == *code ? there.automatic : true;
        return deps_.telephony.Login(*code, ramal, *queues, automatic);
    });
}

ServerScripts::Answer ServerScripts::GetLogin(const std::string& agente, const std::string& senha) {
    const auto code = values::AgentCodeOf(agente);
    if (!code) return Refusal(kBadAgent);
    // An empty password answers false without using a password slot.
    if (senha.empty()) return service::TruthAnswer(false);
    if (!values::IsPassword(senha)) return Refusal(kBadPassword);
    const auto matches = PasswordMatches(*code, senha);
    if (!matches) return Refusal("Servidor ocupado; tente de novo.", 503);
    return service::TruthAnswer(*matches);
}

ServerScripts::Answer ServerScripts::LogOffAgente(const std::string& agente) {
    Answer refusal;
    const auto agent = KnownAgent(agente, refusal);
    if (!agent) return refusal;
    return Run([&] { return deps_.telephony.Logoff(agent->code); });
}

// A pause ("1") always needs a known reason id, even "-1". An unpause ("0") with "-1" needs none,
// but any other motivo is still checked against the directory. The reason text is passed only when
// pausing.
ServerScripts::Answer ServerScripts::PausaAgente(const std::string& fila, const std::string& agente,
                                                 const std::string& pausa,
                                                 const std::string& motivo) {
    Answer refusal;
    const auto agent = KnownAgent(agente, refusal);
    if (!agent) return refusal;
    // The desk sends the queues it last saw; the pause covers every queue anyway.
    if (!fila.empty() && !values::SplitQueueList(fila)) return Refusal("Lista de filas inválida.");
    if (pausa != "0" && pausa != "1") return Refusal("Valor de pausa inválido.");
    std::string reason;
    if (motivo != "-1" || pausa == "1") {
        const auto id = values::ParsePauseId(motivo);
        const auto reasons = deps_.directory.PauseReasons();
        const auto known = std::find_if(reasons.begin(), reasons.end(),
                                        [&](const PauseReasonRecord& r) { return id == r.id; });
        if (!id || known == reasons.end()) return Refusal("Motivo de pausa inválido.");
        reason = known->text;
    }
    const bool paused = pausa == "1";
    return Run([&] { return deps_.telephony.Pause(agent->code, paused, paused ? reason : ""); });
}

ServerScripts::Answer ServerScripts::GetAtendAutomatico(const std::string& agente) {
    Answer refusal;
    const auto agent = KnownAgent(agente, refusal);
    if (!agent) return refusal;
    return Run([&] { return deps_.telephony.ToggleAnswerMode(agent->code); });
}

ServerScripts::Answer ServerScripts::SetCommand(const std::string& command,
                                                const std::string& canal) {
    if (!values::IsCallControlCode(command)) return Refusal("Comando inválido.");
    if (!values::IsChannelName(canal)) return Refusal("Canal inválido.");
    return Run([&] { return deps_.telephony.Command(command, canal); });
}

ServerScripts::Answer ServerScripts::SetLigacao(const std::string& numero,
                                                const std::string& canal) {
    // The agent code is read from the channel name and must belong to a known agent before
    // dialling.
    const auto code = values::DialChannelAgent(canal);
    if (!code) return Refusal("Canal inválido.");
    if (!values::IsDialNumber(numero)) return Refusal("Número inválido.");
    Answer refusal;
    const auto agent = KnownAgent(*code, refusal);
    if (!agent) return refusal;
    return Run([&] { return deps_.telephony.Dial(agent->code, numero); });
}

}  // namespace daduzo::server
