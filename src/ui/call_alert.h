#pragma once

#include <optional>
#include <string>
#include <utility>

#include "core/agent_state.h"
#include "core/main_events.h"
#include "ui/alert_view.h"

namespace daduzo {

// True while the current call rings: the server's queue text for it says
// "chamando" (in any letter case), as the Enter rule reads it.
bool IsRinging(const AgentState& s);

// The queue's name in the server's queue text of a call: without the word
// that says the call rings ("suporte chamando" is the queue "suporte").
std::string QueueName(const std::string& bina_fila);

// The agent's state for the tray icon: a link that is not up first, then
// logged out, ringing, on a call, paused, free.
TrayState TrayStateOf(const AgentState& s, AmiHealth::State link);
// The tray icon's tooltip: the state in words and the extension.
std::string TrayTooltip(TrayState state, const AgentState& s, AmiHealth::State link);

// Makes sure an incoming call is not missed while the main window is out of
// sight. Stands between the AMI module / status refresh and the main window's
// presenter: every event goes on to the window first; then StatusApplied and
// AmiChanged decide what the desktop shows: the tray state, and for each new
// incoming call one notification (taken back when the call is answered or
// over) and one attention request. Reads the
// settings Notifica, Bandeja and Destaca. User-interface thread only;
// references must outlive it.
class CallAlert final : public MainEvents {
  public:
    struct Deps {
        const AgentState& state;
        MainEvents& window;  // the main window's presenter
        AlertView& view;
    };

    explicit CallAlert(Deps deps) : d_(deps) {}

    // Once the configuration is read: the tray icon's first state.
    void Start();

    // MainEvents
    void StatusApplied() override;
    void StatusFailed() override;
    void PendenciaApplied(const std::string& answer) override;
    void CallClockShown(const std::string& text) override;
    void PauseClockShown(const std::string& text) override;
    void AmiChanged(const AmiHealth& health) override;
    void WebAnswered(bool answered, const std::string& error) override;

  private:
    bool NewIncomingCall();
    void ShowTray();

    Deps d_;
    AmiHealth::State link_ = AmiHealth::State::kConnecting;
    // The current call, once told about (or known as dialled): the screen
    // pop's rule (the last 8 characters) keeps it from being told twice.
    std::string told_;
    // The number the agent last dialled (UltimoNumero as the dial button set
    // it): when it comes back as the caller, it is no incoming call.
    std::string dialled_;
    std::string ultimo_seen_;
    bool notified_ = false;          // a notification of ours is up
    bool notified_ringing_ = false;  // and its call was ringing then
    std::optional<std::pair<TrayState, std::string>> shown_;
};

}  // namespace daduzo
