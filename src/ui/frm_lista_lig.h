#pragma once

#include "core/activity_log.h"
#include "core/agent_state.h"
#include "core/main_view.h"
#include "ui/call_center.h"
#include "ui/call_list_view.h"

namespace daduzo {

// The call list window's presenter frmListaLig: shows the extension's recent
// calls and copies a chosen number into the main window's number field.
// User-interface thread only; references must outlive it.
class TfrmListaLig {
  public:
    struct Deps {
        AgentState& state;
        CallListView& view;
        MainView& principal;
        CallCenter& agente;
        ActivityLog& log;
    };

    explicit TfrmListaLig(Deps deps) : d_(deps) {}

    // Every showing queries the server again and redraws the whole grid.
    void FormShow();
    // Acts only on a row that shows a call of the current list.
    void StringGrid1DblClick();

    int LinhasMostradas() const { return shown_; }

  private:
    void DrawRows();

    Deps d_;
    int shown_ = 0;  // calls drawn by the last showing
};

}  // namespace daduzo
