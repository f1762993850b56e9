#pragma once

#include <functional>
#include <string>

#include "core/agent_state.h"
#include "core/clock.h"
#include "core/platform.h"
#include "core/request_outcome.h"
#include "webservice/web_queue.h"

namespace daduzo {

// The seven agent commands. Each asks through the web queue and returns at
// once; `done` runs on the user-interface thread when the answer is in. Only
// GetLogin reads its answer; the effect of the others comes back through AMI
// events and the next status refresh. User-interface thread only.
class AgentCommands {
  public:
    struct Deps {
        AgentState& state;
        WebQueue& web;
        MessageBoxes& boxes;
        const Clock& clock;
    };
    // `accepted` is true exactly when the answer is "true".
    using LoginDone = std::function<void(const RequestOutcome&, bool accepted)>;

    explicit AgentCommands(Deps deps) : d_(deps) {}

    void LoginAgente(const std::string& filas, const std::string& agente, const std::string& senha,
                     RequestDone done);
    void GetLogin(const std::string& agente, const std::string& senha, LoginDone done);
    void LogOffAgente(const std::string& agente, RequestDone done);
    void PausaAgente(const std::string& filas, const std::string& agente, const std::string& pausa,
                     const std::string& motivo, RequestDone done);
    // Without an agent code it only says so: "agente=" would switch nobody.
    // Requests a refresh once the answer is in.
    void GetAtendAutomatico(RequestDone done);
    void SetCommand(const std::string& command, RequestDone done);
    // Without an agent code it only says so: "local/@agentes-dial" dials from
    // nowhere.
    void SetLigacao(const std::string& numero, RequestDone done);

  private:
    void Send(const char* script, std::vector<QueryParam> query, RequestDone done);

    Deps d_;
};

}  // namespace daduzo
