#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/agent_state.h"
#include "core/request_outcome.h"

namespace daduzo {

// What the three windows ask of the call-centre web service: the directory
// queries and the agent commands. Every call returns at once; `done` runs on
// the user-interface thread once the answer has been stored in the agent state
// (a command without an agent code shows a message and asks nothing: then
// `done` never runs). The program hands them the web-service client (see
// agente_call_center.h); presenter tests hand them a recording fake.
// User-interface thread only.
class CallCenter {
  public:
    using LoginDone = std::function<void(const RequestOutcome&, bool accepted)>;
    using PausasDone =
        std::function<void(const RequestOutcome&, const std::vector<PausaMenuItem>&)>;

    virtual ~CallCenter() = default;

    virtual void ListaFilaAgente(const std::string& agente, RequestDone done) = 0;
    virtual void GetAgente(const std::string& agente, RequestDone done) = 0;
    virtual void ListaAtendRamal(const std::string& ramal, RequestDone done) = 0;
    virtual void ListaPausa(PausasDone done) = 0;

    virtual void LoginAgente(const std::string& filas, const std::string& agente,
                             const std::string& senha, RequestDone done) = 0;
    virtual void GetLogin(const std::string& agente, const std::string& senha, LoginDone done) = 0;
    virtual void LogOffAgente(const std::string& agente, RequestDone done) = 0;
    virtual void PausaAgente(const std::string& filas, const std::string& agente,
                             const std::string& pausa, const std::string& motivo,
                             RequestDone done) = 0;
    virtual void GetAtendAutomatico(RequestDone done) = 0;
    virtual void SetCommand(const std::string& command, RequestDone done) = 0;
    virtual void SetLigacao(const std::string& numero, RequestDone done) = 0;
};

}  // namespace daduzo
