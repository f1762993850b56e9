#pragma once

#include <optional>
#include <string>

#include "ami/status_service.h"
#include "core/agent_state.h"
#include "core/event_loop.h"
#include "core/main_events.h"
#include "core/platform.h"
#include "webservice/web_queue.h"

namespace daduzo {

// The status refresh GetAtendInfo with its screen pop AbrePagina, and the
// pending-queues query GetPendencia. Each asks through the web queue; the
// answer is applied to the agent state on the user-interface thread and the
// main window's presenter is told. Each has at most one request out: asked
// again meanwhile (any number of times), it asks once more after the answer.
// User-interface thread only.
class StatusRefresh final : public StatusService {
  public:
    struct Deps {
        AgentState& state;
        WebQueue& web;
        const LinkState& link;
        MainEvents& events;
        UrlOpener& opener;
        Timer* timer_fila = nullptr;  // TimerFila, started by the first applied refresh
    };

    explicit StatusRefresh(Deps deps) : d_(deps) {}

    void GetAtendInfo(const std::string& ramal) override;
    void GetPendencia() override;
    bool AtendInfoPending() const override { return atend_info_pending_; }
    bool PendenciaPending() const override { return pendencia_pending_; }

    void AbrePagina(const std::string& ramal);

  private:
    void ApplyAtendInfo(const std::string& ramal, const WebAnswer& answer);

    Deps d_;
    bool atend_info_pending_ = false;
    bool pendencia_pending_ = false;
    // Asked again while awaited: run once more when the answer is in.
    std::optional<std::string> atend_info_again_;
    bool pendencia_again_ = false;
};

}  // namespace daduzo
