// The seven agent commands. Only GetLogin reads its answer; the effect of the
// others comes back through AMI events and the next status refresh.
#include "webservice/agente.h"

namespace daduzo {

namespace {

// The part of the channel after its first "/" ("SIP/2001" gives "2001").
std::string ChannelName(const std::string& canal) {
    const auto slash = canal.find('/');
    return slash == std::string::npos ? canal : canal.substr(slash + 1);
}

}  // namespace

void Agente::LoginAgente(const std::string& filas, const std::string& agente,
                         const std::string& senha) {
    WebRequest request = Request("loginAgenteCTI.php");
    request.query = {{"fila", filas},
                     {"ramal", d_.state.Ramal},
                     {"agente", agente},
                     {"senha", senha},
                     {"originate", "1"}};
    d_.transport.HttpGet(request);
}

bool Agente::GetLogin(const std::string& agente, const std::string& senha) {
    WebRequest request = Request("cxGetLogin.php");
    request.query = {{"agente", agente}, {"senha", senha}};
    return d_.transport.HttpGet(request) == "true";
}

void Agente::LogOffAgente(const std::string& agente) {
    WebRequest request = Request("logOffAgenteCTI.php");
    request.query = {{"agente", agente}};
    d_.transport.HttpGet(request);
}

void Agente::PausaAgente(const std::string& filas, const std::string& agente,
                         const std::string& pausa, const std::string& motivo) {
    WebRequest request = Request("pausaAgenteCTI.php");
    request.query = {
        {"fila", filas}, {"agente", agente}, {"pausa", pausa}, {"motivoPausa", motivo}};
    d_.transport.HttpGet(request);
}

void Agente::GetAtendAutomatico() {
    const AgentState& s = d_.state;
    if (s.CodAgente.empty()) d_.boxes.ShowMessage("Agente Não definido.");
    WebRequest request = Request("cxGetAtendAutomatico.php");
    request.query = {{"agente", s.CodAgente}, {"canal", s.Canal}};
    d_.transport.HttpGet(request);
    RequestRefresh(d_.state, d_.clock);
}

void Agente::SetCommand(const std::string& command) {
    WebRequest request = Request("cxSetCommand.php");
    request.query = {{"command", command}, {"canal", ChannelName(d_.state.Canal)}};
    d_.transport.HttpGet(request);
}

void Agente::SetLigacao(const std::string& numero) {
    WebRequest request = Request("cxSetLigacao.php");
    request.query = {{"numero", numero},
                     {"canal", "local/" + d_.state.CodAgente + "@agentes-dial"}};
    d_.transport.HttpGet(request);
}

}  // namespace daduzo
