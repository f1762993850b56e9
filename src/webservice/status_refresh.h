#pragma once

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
// main window's presenter is told. User-interface thread only.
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
    bool AtendInfoPending() const override { return atend_info_pending_ > 0; }
    bool PendenciaPending() const override { return pendencia_pending_ > 0; }

    void AbrePagina(const std::string& ramal);

  private:
    void ApplyAtendInfo(const std::string& ramal, const WebAnswer& answer);

    Deps d_;
    int atend_info_pending_ = 0;
    int pendencia_pending_ = 0;
};

}  // namespace daduzo
