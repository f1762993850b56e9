#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "ami/ami_framer.h"
#include "ami/ami_rules.h"
#include "ami/bridge_watch.h"
#include "ami/nats_link.h"
#include "ami/status_service.h"
#include "ami/telnet_ami.h"
#include "core/activity_log.h"
#include "core/agent_state.h"
#include "core/event_loop.h"
#include "core/main_events.h"
#include "core/platform.h"

namespace daduzo {

// The data module DM: the AMI connection TelnetAMI and the six timers, with
// the link's routines (login, ping, reconnection), the event stream (framing
// and rules), the refresh scheduling and the clocks.
//
// Everything here runs on the user-interface thread; the link's I/O thread
// only posts what happened. The link counts as up (the LinkState every web
// request checks, from any thread) once the server has accepted the login.
// What the window must show is told to the main window's presenter.
//
// When the configuration names a NATS broker (Nats), the events come from
// daduzo-bridge through the broker instead of an AMI session of our own: the
// broker's user check stands for our login, the bridge's news of its own AMI
// session for the link's state (BridgeWatch), and the same framing, rules and
// connection states apply. The client library moves to another broker by
// itself; the reconnection timer makes the first connection and those the
// library gave up.
class TDM final : public LinkState {
  public:
    // Creates the connection and the timers (all stopped); the owner then calls
    // DataModuleCreate, as the data module's creation does.
    TDM(AgentState& state, ActivityLog& log, EventLoop& loop, MainEvents& events);
    ~TDM() override;

    TDM(const TDM&) = delete;
    TDM& operator=(const TDM&) = delete;

    // Wired after construction (the service needs TimerFila and the link).
    void SetStatusService(StatusService* service) { service_ = service; }

    // Time-outs and host, ContaPausa/ContaAtend false, both clocks on; the
    // refresh and reconnection timers start here too.
    void DataModuleCreate();

    // The first connection, from the main window's first showing.
    void Connect();

    bool connected() const override { return up_.load(); }
    const AmiHealth& Health() const { return health_; }

    TelnetAMI& Telnet() { return *telnet_; }
    // The broker link; null unless the configuration names a broker.
    NatsLink* Broker() { return nats_.get(); }
    // Shows every framed message to `sink` before the rules, which skip it
    // when the sink returns true (daduzo-bridge publishes instead); the link's
    // own messages are still handled here.
    void SetMessageSink(std::function<bool(std::string_view message)> sink) {
        sink_ = std::move(sink);
    }
    void EnviaAMI(const std::string& line);
    void LoginAMI();
    void PingAMI();
    void TimerPingTimer();
    void TimerReconexaoTimer();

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

    // A block received on the link: framing, the link's own messages, rules.
    void TelnetAMIDataAvailable(std::string_view block);

  private:
    void TelnetAMIConnected();
    void TelnetAMIConnectFailed(const std::string& reason);
    void TelnetAMILost(const std::string& reason);
    // Looks at a message for the link's own business (the login reply, the
    // server's Shutdown); true when the rules need not see it.
    bool LinkMessage(std::string_view message);
    void LoginAccepted();
    void LoginRefused(const std::string& message);
    void Lost(const std::string& reason);
    void SetHealth(AmiHealth::State state, std::string reason);
    void StartAttempt();
    void ShowDown(const std::string& reason);
    void BrokerConnected();
    void BrokerDisconnected(const std::string& reason);
    void BridgeHeard(const std::string& run, const std::string& body);
    void ShowBridge();
    void FollowAgent();
    bool LinkConnected() const;
    bool LinkConnecting() const;
    std::uint64_t LinkSession() const;
    void LinkConnect();
    void LinkClose();

    AgentState& state_;
    ActivityLog& log_;
    EventLoop& loop_;
    MainEvents& events_;
    StatusService* service_ = nullptr;

    AmiFramer framer_;
    AmiRules rules_;
    std::unique_ptr<TelnetAMI> telnet_;
    std::unique_ptr<NatsLink> nats_;
    std::function<bool(std::string_view)> sink_;
    // Runs a link's news on the user-interface thread unless that connection
    // has been closed since.
    std::function<void(std::uint64_t session, std::function<void()>)> on_ui_;
    // Ramal, CodAgente and Canal as the broker subscriptions were made for them.
    std::array<std::string, 3> followed_;
    std::unique_ptr<BridgeWatch> watch_;
    TimePoint watch_due_ = TimePoint::max();  // when the bridge's state may change unheard
    std::string up_run_;                      // the bridge run the link went up with
    std::unique_ptr<Timer> timer_ping_;
    std::unique_ptr<Timer> timer_refresh_;
    std::unique_ptr<Timer> timer_reconexao_;
    std::unique_ptr<Timer> timer_atend_time_;
    std::unique_ptr<Timer> timer_atend_pause_time_;
    std::unique_ptr<Timer> timer_fila_;

    std::atomic<bool> up_{false};
    AmiHealth health_;
    bool first_attempt_ = true;
    bool awaiting_login_ = false;
    int refusals_ = 0;
    int ticks_to_skip_ = 0;      // reconnection ticks left before the next attempt
    TimePoint last_received_{};  // the connection's start; the link stamps every block after

    // Posted news may still wait in the loop when the data module goes; they
    // check this before touching it.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace daduzo
