#pragma once

#include "core/agent_state.h"
#include "core/platform.h"
#include "ui/call_center.h"
#include "ui/login_view.h"

namespace daduzo {

// The login dialog's presenter frmLogin: loads the agent's queues and name
// when the code field is left, checks the password and logs into the ticked
// queues. Answers arrive later; the dialog shows it is waiting and cannot be
// submitted twice. User-interface thread only; references must outlive it.
class TfrmLogin {
  public:
    struct Deps {
        AgentState& state;
        LoginView& view;
        MessageBoxes& boxes;
        CallCenter& agente;
    };

    explicit TfrmLogin(Deps deps) : d_(deps) {}

    // Each showing starts from empty fields and an empty list.
    void FormShow();
    // Every time the focus leaves EAgente, whether or not the code changed.
    void EAgenteExit();
    void BLoginClick();

    bool Waiting() const { return waiting_; }

  private:
    std::string FilasMarcadas() const;
    void Finish();
    void Login(const std::string& agente, const std::string& senha);

    Deps d_;
    bool waiting_ = false;
};

}  // namespace daduzo
