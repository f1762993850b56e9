#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "ami/ami_framer.h"
#include "ami/ami_rules.h"
#include "ami/telnet_ami.h"
#include "core/activity_log.h"
#include "core/agent_state.h"
#include "core/event_loop.h"
#include "core/main_view.h"

namespace daduzo {

// The two web-service routines the AMI side runs: the status refresh and the
// pending-queues query. Implemented by the web-service client (Agente).
class StatusService {
  public:
    virtual ~StatusService() = default;
    virtual void GetAtendInfo(const std::string& ramal) = 0;
    virtual void GetPendencia() = 0;
};

// The data module DM: the AMI connection TelnetAMI and the six timers, with
// the link's routines (login, ping, reconnection), the event stream (framing
// and rules) and the refresh scheduling and clocks.
//
// Everything runs on the user-interface thread; the AMI reader thread only
// posts received blocks, in order, to TelnetAMIDataAvailable.
class TDM {
  public:
    // Creates the connection and the timers (all stopped); the owner then calls
    // DataModuleCreate, as the data module's creation does.
    TDM(AgentState& state, ActivityLog& log, EventLoop& loop, MainView& view);
    ~TDM();

    TDM(const TDM&) = delete;
    TDM& operator=(const TDM&) = delete;

    // Wired after construction (the service needs TimerFila and the link).
    void SetStatusService(StatusService* service) { service_ = service; }

    // Called on the user-interface thread after each successful reconnection
    // by TimerReconexaoTimer (after its refresh request), so the window can load
    // what the first connection could not.
    void SetOnReconnected(std::function<void()> fn) { on_reconnected_ = std::move(fn); }

    // Time-outs and host, ContaPausa/ContaAtend false, both clocks on; the
    // refresh and reconnection timers start here too.
    void DataModuleCreate();

    // The AMI link (Part of the data module).
    TelnetAMI& Telnet() { return *telnet_; }
    const LinkState& Link() const { return *telnet_; }
    void EnviaAMI(const std::string& line);
    bool LoginAMI();
    void PingAMI();
    void TelnetAMIConnected();
    void TimerPingTimer();
    void TimerReconexaoTimer();

    // The event stream.
    void TelnetAMIDataAvailable(std::string_view block);
    void TrataEventoAMI(std::string_view message);

    // Refresh scheduling and the two clocks.
    void TimerRefreshTimer();
    void TimerFilaTimer();
    void TimerAtendTimeTimer();
    void TimerAtendPauseTimeTimer();

    Timer& TimerPing() { return *timer_ping_; }
    Timer& TimerRefresh() { return *timer_refresh_; }
    Timer& TimerReconexao() { return *timer_reconexao_; }
    Timer& TimerAtendTime() { return *timer_atend_time_; }
    Timer& TimerAtendPauseTime() { return *timer_atend_pause_time_; }
    Timer& TimerFila() { return *timer_fila_; }

    const AmiFramer& Framer() const { return framer_; }

  private:
    AgentState& state_;
    ActivityLog& log_;
    EventLoop& loop_;
    MainView& view_;
    StatusService* service_ = nullptr;
    std::function<void()> on_reconnected_;

    AmiFramer framer_;
    AmiRules rules_;
    std::unique_ptr<TelnetAMI> telnet_;
    std::unique_ptr<Timer> timer_ping_;
    std::unique_ptr<Timer> timer_refresh_;
    std::unique_ptr<Timer> timer_reconexao_;
    std::unique_ptr<Timer> timer_atend_time_;
    std::unique_ptr<Timer> timer_atend_pause_time_;
    std::unique_ptr<Timer> timer_fila_;

    // Blocks posted by the reader may still wait in the loop when the data
    // module goes; they check this before touching it.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace daduzo
