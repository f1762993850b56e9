/*
 * Turns the desk's telephony commands into chains of AMI actions that RunChain sends on the
 * tracker, each command finishing through a Done callback with a Portuguese message. Each command
 * first checks its values and the in-memory state (agents, extension pictures) and refuses without
 * sending anything when a check fails. A chain step is an action, optionally with a reply text
 * such as "Already there" and a function, as ModeStep's that updates the stored answering mode.
 * Login records a LoginIntent in d_.intents before its chain and erases it when the chain fails;
 * Logoff erases it before its own.
 */
#include "server/telephony_commands.h"

#include <algorithm>

#include "server/directory.h"

namespace daduzo::server {

namespace {

constexpr char kNotLoggedIn[] = "Agente não está logado.";
constexpr char kNoCall[] = "Nenhuma ligação em andamento.";
constexpr char kNoConsult[] = "Nenhuma consulta em andamento.";
// The desk's music button consults this destination; the server holds the
// caller with the hold key instead of dialling anything.
constexpr char kMusicOnHold[] = "9997";
// Where the consulted number is dialled (extensions.conf).
constexpr char kConsultContext[] = "daduzo-destinos";

AmiAction Action(std::string name) {
    return AmiAction{std::move(name), {}};
}

// True when any of the agent's memberships names this queue.
bool HasQueue(const AgentInfo& a, const std::string& queue) {
    return std::any_of(a.queues.begin(), a.queues.end(),
                       [&](const Membership& m) { return m.queue == queue; });
}

}  // namespace

bool IsQueueName(const std::string& name) {
    // Rejects empty names, names over 80 bytes, spaces and control bytes, DEL, ',', '|' and ';';
    // bytes from 0x80 up pass because the comparison is unsigned. E.g. "vendas" passes, "a,b" does
    // not.
    if (name.empty() || name.size() > 80) return false;
    return std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return c > ' ' && c != 0x7f && c != ',' && c != '|' && c != ';';
    });
}

// E.g. agent 1001 at ramal 2001: the phone is called with caller ID "Daduzo" <2001>, up to 30 s to
// answer, and on answer runs "*91001" in daduzo-login.
AmiAction TelephonyCommands::LoginOriginate(const std::string& agente, const std::string& ramal,
                                            bool automatic) const {
    // Every call then waits for "#": the server presses it itself in
    // automatic mode, so the mode can change without a new login.
    return Action("Originate")
        .With("Channel", d_.state.Phones().Dial(ramal))
        .With("Context", "daduzo-login")
        .With("Exten", "*9" + agente)
        .With("Priority", "1")
        .With("CallerID", "\"Daduzo\" <" + ramal + ">")
        .With("Timeout", "30000")
        .With("Async", "true")
        .With("Variable", "AGENTACKCALL=yes")
        .With("Variable", std::string("DADUZO_ATENDE=") + (automatic ? "auto" : "manual"));
}

ChainStep TelephonyCommands::JoinStep(const std::string& agente, const std::string& queue) const {
    // MemberName falls back to the code when the directory has no such agent or its name is empty;
    // the agent joins unpaused.
    const auto record = d_.directory.FindAgent(agente);
    return {Action("QueueAdd")
                .With("Queue", queue)
                .With("Interface", AgentTable::Interface(agente))
                .With("MemberName", record && !record->name.empty() ? record->name : agente)
                .With("StateInterface", "Agent:" + agente)
                .With("Paused", "false"),
            "Already there",
            {}};
}

ChainStep TelephonyCommands::PauseStep(const std::string& agente, bool paused,
                                       const std::string& reason) const {
    // The agent's recorded interface is used when the agent is known, else one built from the
    // code.
    const AgentInfo* a = d_.state.Agents().Find(agente);
    AmiAction pause =
        Action("QueuePause")
            .With("Interface", a ? AgentTable::InterfaceOf(*a) : AgentTable::Interface(agente))
            .With("Paused", paused ? "true" : "false");
    // Reason is sent only when pausing.
    if (paused) pause.With("Reason", reason);
    return {std::move(pause), {}, {}};
}

// Queues are left before the agent is logged off; an agent with memberships but no login channel
// only leaves its queues.
std::vector<ChainStep> TelephonyCommands::LeaveSteps(const AgentInfo& a) const {
    std::vector<ChainStep> steps;
    for (const Membership& m : a.queues) steps.push_back(LeaveStep(a, m));
    if (!a.login_channel.empty()) steps.push_back({Action("AgentLogoff").With("Agent", a.code)});
    return steps;
}

ChainStep TelephonyCommands::LeaveStep(const AgentInfo& a, const Membership& m) const {
    // The membership's own interface is preferred, falling back to the one built from the code.
    return {
        Action("QueueRemove")
            .With("Queue", m.queue)
            .With("Interface", m.interface.empty() ? AgentTable::Interface(a.code) : m.interface),
        "Not there",
        {}};
}

// Sets the variable on the login channel; the step's function then makes the in-memory mode match.
ChainStep TelephonyCommands::ModeStep(const AgentInfo& a, bool automatic) const {
    return {Action("Setvar")
                .With("Channel", a.login_channel)
                .With("Variable", "DADUZO_ATENDE")
                .With("Value", automatic ? "auto" : "manual"),
            {},
            [this, agente = a.code, automatic] {
                d_.state.Agents().Agent(agente).automatic = automatic;
            }};
}

// The agent ends in exactly `queues`, not paused: a new login starts afresh.
void TelephonyCommands::JoinOnly(const AgentInfo& a, const std::vector<std::string>& queues,
                                 std::vector<ChainStep>& steps) const {
    // E.g. an agent in A and B, paused, asked for B and C: leave A, join C, then one unpause step.
    for (const Membership& m : a.queues) {
        if (std::find(queues.begin(), queues.end(), m.queue) == queues.end()) {
            steps.push_back(LeaveStep(a, m));
        }
    }
    for (const auto& q : queues) {
        if (!HasQueue(a, q)) steps.push_back(JoinStep(a.code, q));
    }
    const bool paused =
        std::any_of(a.queues.begin(), a.queues.end(), [](const Membership& m) { return m.paused; });
    if (paused) steps.push_back(PauseStep(a.code, false, ""));
}

void TelephonyCommands::Login(const std::string& agente, const std::string& ramal,
                              const std::vector<std::string>& queues, bool automatic, Done done) {
    // The values are checked before any state is read, and the first bad queue name is the one
    // reported.
    if (!IsDigits(ramal)) return done(CommandResult::Error("Ramal inválido."));
    if (queues.empty()) return done(CommandResult::Error("Nenhuma fila informada."));
    for (const auto& q : queues) {
        if (!IsQueueName(q)) return done(CommandResult::Error("Fila inválida: " + q));
    }
    const AgentInfo* a = d_.state.Agents().Find(agente);
    if (a == nullptr) {
        return done(CommandResult::Error("Agente " + agente + " não existe no Asterisk."));
    }
    std::vector<ChainStep> steps;
    // One agent per phone: whoever sat there leaves.
    if (const AgentInfo* other = d_.state.LoggedInAt(ramal); other && other->code != agente) {
        for (auto& s : LeaveSteps(*other)) steps.push_back(std::move(s));
    }
    // Already logged in at this ramal: no new call to the phone, only a mode change, and that only
    // when the server answers for the agent.
    if (!a->login_channel.empty() && a->ramal == ramal) {
        if (a->server_acks) steps.push_back(ModeStep(*a, automatic));
    } else {
        // Logged in at another ramal: log off there before the phone at the new ramal is called.
        if (!a->login_channel.empty())
            steps.push_back({Action("AgentLogoff").With("Agent", agente)});
        d_.intents[agente] = LoginIntent{ramal, automatic};
        steps.push_back({LoginOriginate(agente, ramal, automatic)});
    }
    // JoinOnly reads the agent as it was before these steps, so memberships are compared with the
    // state before login.
    JoinOnly(*a, queues, steps);
    RunChain(d_.tracker, std::move(steps), "Login não feito",
             [this, agente, done](CommandResult r) {
                 // A failed chain drops the intent; done gets the result either way.
                 if (!r.ok) d_.intents.erase(agente);
                 done(std::move(r));
             });
}

void TelephonyCommands::Logoff(const std::string& agente, Done done) {
    const AgentInfo* a = d_.state.Agents().Find(agente);
    // Logged in means a login channel or any queue membership.
    if (a == nullptr || (a->login_channel.empty() && a->queues.empty())) {
        return done(CommandResult::Error(kNotLoggedIn));
    }
    d_.intents.erase(agente);
    RunChain(d_.tracker, LeaveSteps(*a), "Logoff não feito", std::move(done));
}

void TelephonyCommands::Pause(const std::string& agente, bool paused, const std::string& reason,
                              Done done) {
    const AgentInfo* a = d_.state.Agents().Find(agente);
    // Pausing needs a queue membership; a login channel alone is not enough.
    if (a == nullptr || a->queues.empty()) return done(CommandResult::Error(kNotLoggedIn));
    if (paused && reason.empty()) return done(CommandResult::Error("Motivo de pausa vazio."));
    RunChain(d_.tracker, {PauseStep(agente, paused, reason)},
             paused ? "Pausa não feita" : "Saída da pausa não feita", std::move(done));
}

void TelephonyCommands::ToggleAnswerMode(const std::string& agente, Done done) {
    if (d_.state.Agents().Find(agente) == nullptr) {
        return done(CommandResult::Error("Agente " + agente + " não existe no Asterisk."));
    }
    // Find is checked first; Agent gives a mutable entry whose mode is flipped below.
    AgentInfo& a = d_.state.Agents().Agent(agente);
    const bool automatic = !a.automatic;
    if (a.login_channel.empty()) {
        // Not logged in: only the stored flag flips and the answer is OK with no AMI action.
        a.automatic = automatic;  // kept for the next login
        return done(CommandResult{});
    }
    if (!a.server_acks) {
        return done(CommandResult::Error(
            "O agente entrou pelo telefone, que atende sozinho: o modo de atendimento muda "
            "num login pelo Daduzo."));
    }
    ChainStep set = ModeStep(a, automatic);
    RunChain(d_.tracker, {std::move(set)}, "Modo de atendimento não trocado", std::move(done));
}

void TelephonyCommands::Dial(const std::string& agente, const std::string& numero, Done done) {
    if (!IsDigits(numero)) return done(CommandResult::Error("Número inválido."));
    const AgentInfo* a = d_.state.Agents().Find(agente);
    if (a == nullptr || a->login_channel.empty()) return done(CommandResult::Error(kNotLoggedIn));
    // Refused while the agent's extension already shows a call, ringing or connected.
    if (d_.state.Picture(a->ramal).view.call) {
        return done(CommandResult::Error("O agente já está em uma ligação."));
    }
    // The agent's side shows the number dialled; the other side sees the
    // agent's extension (daduzo-saida).
    AmiAction originate = Action("Originate")
                              .With("Channel", "Local/" + agente + "@agentes-dial/n")
                              .With("Context", "daduzo-saida")
                              .With("Exten", numero)
                              .With("Priority", "1")
                              .With("CallerID", "<" + numero + ">")
                              .With("Timeout", "30000")
                              .With("Async", "true")
                              .With("Variable", "DADUZO_RAMAL=" + a->ramal);
    RunChain(d_.tracker, {{std::move(originate)}}, "Ligação não feita", std::move(done));
}

void TelephonyCommands::Command(const std::string& code, const std::string& canal, Done done) {
    std::string ramal = d_.state.Phones().RamalOfCanal(canal);
    // A canal the phones do not know but made only of digits is taken as the extension itself,
    // e.g. "2001".
    if (ramal.empty() && IsDigits(canal)) ramal = canal;
    if (ramal.empty()) return done(CommandResult::Error("Canal inválido: " + canal));
    const AgentInfo* a = d_.state.LoggedInAt(ramal);
    if (a == nullptr) {
        return done(CommandResult::Error("Nenhum agente logado no ramal " + ramal + "."));
    }
    Control(*a, ramal, code, std::move(done));
}

std::vector<ChainStep> TelephonyCommands::Keys(const std::string& channel,
                                               const std::string& digits) const {
    std::vector<ChainStep> steps;
    for (char digit : digits) {
        steps.push_back({Action("PlayDTMF")
                             .With("Channel", channel)
                             .With("Digit", std::string(1, digit))
                             .With("Receive", "true")});
    }
    return steps;
}

void TelephonyCommands::Control(const AgentInfo& a, const std::string& ramal,
                                const std::string& code, Done done) {
    // The picture is copied, so the call reference below stays valid while the chain is built.
    const ExtensionState picture = d_.state.Picture(ramal);
    const std::optional<CallView>& call = picture.view.call;
    const std::string& login = a.login_channel;
    if (code == "#") {
        if (!call || !call->ringing) return done(CommandResult::Error("Nenhuma ligação chamando."));
        // "#" works only on a ringing call; the key is played on the agent's login channel.
        return RunChain(d_.tracker, Keys(login, "#"), "Atendimento não feito", std::move(done));
    }
    if (!call) return done(CommandResult::Error(kNoCall));
    // "*0" hangs up the call leg whether it is ringing or connected.
    if (code == "*0") {
        // A ringing call hung up goes back to its queue for someone else.
        return RunChain(d_.tracker, {{Action("Hangup").With("Channel", picture.call_leg)}},
                        "Ligação não desligada", std::move(done));
    }
    // Every code below needs a connected call; a ringing one counts as none.
    if (call->ringing) return done(CommandResult::Error(kNoCall));
    if (code == "*3") return EndConsultation(login, *call, std::move(done));
    if (code == "*4") {
        // Music on hold is not a consultation, so "*4" refuses it; a real one is transferred by
        // pressing "*2" on the login channel.
        if (call->consulta.empty() || call->consulta == kMusicOnHold) {
            return done(CommandResult::Error(kNoConsult));
        }
        return RunChain(d_.tracker, Keys(login, "*2"), "Transferência não feita", std::move(done));
    }
    // E.g. "*25551234#" consults 5551234; the size check rejects "*2#", which names no number.
    if (code.size() > 3 && code.starts_with("*2") && code.ends_with("#")) {
        return Consult(login, *call, code.substr(2, code.size() - 3), std::move(done));
    }
    done(CommandResult::Error("Comando desconhecido: " + code));
}

void TelephonyCommands::EndConsultation(const std::string& login, const CallView& call, Done done) {
    // Music is taken off by pressing "1"; a real consultation is cancelled with CancelAtxfer on
    // the login channel.
    if (call.consulta == kMusicOnHold) {
        return RunChain(d_.tracker, Keys(login, "1"), "Música não tirada", std::move(done));
    }
    if (call.consulta.empty()) return done(CommandResult::Error(kNoConsult));
    RunChain(d_.tracker, {{Action("CancelAtxfer").With("Channel", login)}},
             "Consulta não encerrada", std::move(done));
}

void TelephonyCommands::Consult(const std::string& login, const CallView& call,
                                const std::string& number, Done done) {
    if (!IsDigits(number)) return done(CommandResult::Error("Número inválido."));
    // One consultation at a time; music on hold counts, since it sets consulta to "9997".
    if (!call.consulta.empty()) {
        return done(CommandResult::Error("Já há uma consulta em andamento."));
    }
    // "9997" is never dialled: "*8" on the login channel puts the caller on music instead.
    if (number == kMusicOnHold) {
        return RunChain(d_.tracker, Keys(login, "*8"), "Música não posta", std::move(done));
    }
    // The attended transfer reads where to dial from these, set before every
    // consultation.
    std::vector<ChainStep> steps;
    // Both variables are set before "*2" is pressed, so the transfer dials the number in
    // kConsultContext.
    for (const auto& [name, value] :
         {std::pair<std::string, std::string>{"TRANSFER_CONTEXT", kConsultContext},
          {"TRANSFER_EXTEN", number}}) {
        steps.push_back(
            {Action("Setvar").With("Channel", login).With("Variable", name).With("Value", value)});
    }
    for (auto& s : Keys(login, "*2")) steps.push_back(std::move(s));
    RunChain(d_.tracker, std::move(steps), "Consulta não feita", std::move(done));
}

}  // namespace daduzo::server
