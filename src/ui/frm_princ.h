#pragma once

#include <functional>
#include <string>

#include "core/activity_log.h"
#include "core/agent_state.h"
#include "core/clock.h"
#include "core/main_view.h"
#include "core/platform.h"
#include "ui/call_center.h"
#include "ui/main_window_view.h"

namespace daduzo {

// The main window's presenter frmPrinc: its preparation at creation and first
// showing, and every call-control handler of its buttons and number field.
// Holds no state of its own beyond whether the pause reasons are loaded.
// User-interface thread only; references must outlive it.
class TfrmPrinc {
  public:
    struct Deps {
        AgentState& state;
        const Clock& clock;
        ActivityLog& log;
        MainView& view;
        MainWindowView& window;
        MessageBoxes& boxes;
        CallCenter& agente;
    };

    explicit TfrmPrinc(Deps deps) : d_(deps) {}

    // Runs read_config (which fills the settings and may throw, e.g. FileError
    // for a missing config.ini), then prepares the window. When read_config
    // throws, the window keeps its designed texts and the error goes on to
    // the caller.
    void FormCreate(const std::function<void()>& read_config);

    // First showing: stay-on-top style, first AMI connection via connect_ami
    // (which throws on failure), then the first refresh request and the pause
    // reasons.
    void FormShow(const std::function<void()>& connect_ami);

    // To be called after each successful reconnection: loads the pause
    // reasons if no connection so far could.
    void AfterReconnection();

    // Call control.
    void SBLigarClick();
    void SBDesligarClick();
    void SBConsultarClick();
    void SBTransferirClick();
    void SBMusicaClick();
    void SBModoAtendimentoClick();
    void SBPauseClick();
    void PopupItemClick(int tag);
    void SBLoginClick();
    void SBLigacoesClick();
    // Acts on Enter (character 13) only; other keys are the edit's business.
    void EditNumeroKeyPress(char key);
    // Saves the activity log to "Daduzo.log"; throws FileError when it cannot.
    void Button11Click();

    bool PausasCarregadas() const { return pausas_loaded_; }

  private:
    void LoadPauseReasons();
    void Refresh() { RequestRefresh(d_.state, d_.clock); }
    std::string Numero() const { return d_.view.EditNumeroText(); }

    Deps d_;
    bool pausas_loaded_ = false;
};

}  // namespace daduzo
