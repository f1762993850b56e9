#pragma once

#include <functional>
#include <string>

#include "core/activity_log.h"
#include "core/agent_state.h"
#include "ui/call_center.h"
#include "ui/call_list_view.h"

namespace daduzo {

// The call list window's presenter frmListaLig: shows the extension's recent
// calls and hands a chosen number to the main window. The window opens at
// once and fills when the answer arrives. User-interface thread only;
// references must outlive it.
class TfrmListaLig {
  public:
    struct Deps {
        AgentState& state;
        CallListView& view;
        CallCenter& agente;
        ActivityLog& log;
        // The chosen number, for the main window's number field.
        std::function<void(const std::string& numero)> escolhido;
        // A short failure message for the main window's status area.
        std::function<void(const std::string& text)> aviso;
    };

    explicit TfrmListaLig(Deps deps) : d_(std::move(deps)) {}

    // Every showing queries the server again and redraws the whole grid.
    void FormShow();
    // Acts only on a row that shows a call of the current list.
    void StringGrid1DblClick();

    int LinhasMostradas() const { return shown_; }

  private:
    void DrawRows();

    Deps d_;
    int shown_ = 0;  // calls drawn by the last answer
};

}  // namespace daduzo
