#pragma once

#include <stdexcept>
#include <string>

#include "ami/data_module.h"
#include "core/activity_log.h"
#include "core/agent_state.h"
#include "core/clock.h"
#include "core/errors.h"
#include "core/event_loop.h"
#include "core/main_view.h"
#include "core/platform.h"
#include "webservice/web_request.h"

namespace daduzo {

// A JSON query whose answer is not an array of objects. Thrown to the caller,
// which decides (the login dialog ignores it).
class QueryError : public Error {
  public:
    using Error::Error;
};

// The web-service client: the status refresh and screen pop, the directory
// queries and the agent commands. User-interface thread only; every call
// blocks for its request (bounded by the transport's time limits).
class Agente final : public StatusService {
  public:
    struct Deps {
        AgentState& state;
        WebTransport& transport;
        const LinkState& link;
        MainView& view;
        MessageBoxes& boxes;
        UrlOpener& opener;
        const Clock& clock;
        Timer* timer_fila = nullptr;  // TimerFila, started by the first refresh
    };

    explicit Agente(Deps deps);

    void SetTimerFila(Timer* timer) { d_.timer_fila = timer; }

    // Status refresh and screen pop (status_refresh.cpp).
    void GetAtendInfo(const std::string& ramal) override;
    void AbrePagina(const std::string& ramal);

    // Directory queries (directory_queries.cpp). The JSON ones throw
    // QueryError when the answer is not an array of objects.
    void ListaFilaAgente(const std::string& agente);
    void GetAgente(const std::string& agente);
    void ListaAtendRamal(const std::string& ramal);
    void ListaPausa();
    void GetPendencia() override;

    // Agent commands (agent_commands.cpp).
    void LoginAgente(const std::string& filas, const std::string& agente, const std::string& senha);
    bool GetLogin(const std::string& agente, const std::string& senha);
    void LogOffAgente(const std::string& agente);
    void PausaAgente(const std::string& filas, const std::string& agente, const std::string& pausa,
                     const std::string& motivo);
    void GetAtendAutomatico();
    void SetCommand(const std::string& command);
    void SetLigacao(const std::string& numero);

  private:
    WebRequest Request(const std::string& script) const;

    Deps d_;
};

}  // namespace daduzo
