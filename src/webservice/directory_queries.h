#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/agent_state.h"
#include "core/request_outcome.h"
#include "webservice/web_queue.h"

namespace daduzo {

// The four directory queries the windows ask for: the agent's queues and
// name, the extension's recent calls and the pause reasons. Each asks through
// the web queue and returns at once; the answer is stored in the agent state
// on the user-interface thread, then `done` runs with the outcome. A JSON
// answer that is not an array of objects is a bad answer (the rows before the
// first element that is not an object are kept). User-interface thread only.
class DirectoryQueries {
  public:
    struct Deps {
        AgentState& state;
        WebQueue& web;
    };
    using PausasDone =
        std::function<void(const RequestOutcome&, const std::vector<PausaMenuItem>&)>;

    explicit DirectoryQueries(Deps deps) : d_(deps) {}

    void ListaFilaAgente(const std::string& agente, RequestDone done);
    void GetAgente(const std::string& agente, RequestDone done);
    void ListaAtendRamal(const std::string& ramal, RequestDone done);
    // `done` also gets the menu entries for the reasons stored: those with a
    // description and a whole-number id.
    void ListaPausa(PausasDone done);

  private:
    WebRequest Request(const char* script) const;

    Deps d_;
};

}  // namespace daduzo
