/*
 * Builds each agent command as a GET to a script under the state's UrlBase, hands it to the web
 * queue, and maps the answer to a RequestOutcome for the caller's callback. Send is the shared
 * path. GetLogin has its own callback, which also reports whether the text was exactly "true".
 * GetAtendAutomatico wraps the callback to request a refresh first. The two commands that need an
 * agent code check it before asking, and show a message box instead.
 */
#include "webservice/agent_commands.h"

namespace daduzo {

namespace {

constexpr char kNoAgent[] = "Agente Não definido.";

// The part of the channel after its first "/" ("SIP/2001" gives "2001").
std::string ChannelName(const std::string& canal) {
    const auto slash = canal.find('/');
    return slash == std::string::npos ? canal : canal.substr(slash + 1);
}

// Only the transport decides. An ok answer is Done whatever its text, and a failed one carries the
// transport's error as no answer.
RequestOutcome OutcomeOf(const WebAnswer& answer) {
    if (answer.ok) return RequestOutcome::Done();
    return {RequestOutcome::Kind::kNoAnswer, answer.error};
}

}  // namespace

void AgentCommands::Send(const char* script, std::vector<QueryParam> query, RequestDone done) {
    WebRequest request{d_.state.UrlBase + script, std::move(query)};
    // done may be empty, and then the outcome is dropped.
    d_.web.Ask(std::move(request), [done = std::move(done)](const WebAnswer& answer) {
        if (done) done(OutcomeOf(answer));
    });
}

void AgentCommands::LoginAgente(const std::string& filas, const std::string& agente,
                                const std::string& senha, RequestDone done) {
    // The extension comes from the state, not from the caller, and originate is always "1".
    Send("loginAgenteCTI.php",
         {{"fila", filas},
          {"ramal", d_.state.Ramal},
          {"agente", agente},
          {"senha", senha},
          {"originate", "1"}},
         std::move(done));
}

void AgentCommands::GetLogin(const std::string& agente, const std::string& senha, LoginDone done) {
    WebRequest request{d_.state.UrlBase + "cxGetLogin.php", {{"agente", agente}, {"senha", senha}}};
    d_.web.Ask(std::move(request), [done = std::move(done)](const WebAnswer& answer) {
        // A failed request gives accepted false. Since the comparison is exact, "True" or "true "
        // also count as refused.
        if (done) done(OutcomeOf(answer), answer.ok && answer.text == "true");
    });
}

void AgentCommands::LogOffAgente(const std::string& agente, RequestDone done) {
    Send("logOffAgenteCTI.php", {{"agente", agente}}, std::move(done));
}

void AgentCommands::PausaAgente(const std::string& filas, const std::string& agente,
                                const std::string& pausa, const std::string& motivo,
                                RequestDone done) {
    Send("pausaAgenteCTI.php",
         {{"fila", filas}, {"agente", agente}, {"pausa", pausa}, {"motivoPausa", motivo}},
         std::move(done));
}

void AgentCommands::GetAtendAutomatico(RequestDone done) {
    const AgentState& s = d_.state;
    // Checked before anything is queued, so done never runs in this case.
    if (s.CodAgente.empty()) {
        d_.boxes.ShowMessage(kNoAgent);
        return;
    }
    Send("cxGetAtendAutomatico.php", {{"agente", s.CodAgente}, {"canal", s.Canal}},
         [this, done = std::move(done)](const RequestOutcome& outcome) {
             // The refresh is requested whatever the outcome, before the caller's done runs. The
             // callback captures this, so the object must still exist when the answer arrives.
             RequestRefresh(d_.state, d_.clock);
             if (done) done(outcome);
         });
}

void AgentCommands::SetCommand(const std::string& command, RequestDone done) {
    // The channel goes without its part up to the first slash, through ChannelName.
    Send("cxSetCommand.php", {{"command", command}, {"canal", ChannelName(d_.state.Canal)}},
         std::move(done));
}

void AgentCommands::SetLigacao(const std::string& numero, RequestDone done) {
    if (d_.state.CodAgente.empty()) {
        d_.boxes.ShowMessage(kNoAgent);
        return;
    }
    // The dialling channel is built from the agent code: code 15 gives "local/15@agentes-dial".
    Send("cxSetLigacao.php",
         {{"numero", numero}, {"canal", "local/" + d_.state.CodAgente + "@agentes-dial"}},
         std::move(done));
}

}  // namespace daduzo
