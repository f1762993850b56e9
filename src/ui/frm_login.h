#pragma once

#include "core/agent_state.h"
#include "core/platform.h"
#include "ui/call_center.h"
#include "ui/login_view.h"

namespace daduzo {

// The login dialog's presenter frmLogin: loads the agent's queues and name
// when the code field is left, checks the password and logs into the ticked
// queues. User-interface thread only; references must outlive it.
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

  private:
    std::string FilasMarcadas() const;

    Deps d_;
};

}  // namespace daduzo
