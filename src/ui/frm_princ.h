#pragma once

#include <functional>
#include <string>

#include "core/activity_log.h"
#include "core/agent_state.h"
#include "core/clock.h"
#include "core/main_events.h"
#include "core/platform.h"
#include "ui/call_center.h"
#include "ui/link_indicator.h"
#include "ui/main_view.h"

namespace daduzo {

// The main window's presenter frmPrinc, and the only writer of its view: its
// preparation at creation and first showing, every call-control handler of its
// buttons and number field, and what the AMI module, the web-service client and
// the log tell it. User-interface thread only; references must outlive it.
class TfrmPrinc final : public MainEvents, public LogListener {
  public:
    struct Deps {
        AgentState& state;
        const Clock& clock;
        ActivityLog& log;
        MainView& view;
        MessageBoxes& boxes;
        CallCenter& agente;
    };

    explicit TfrmPrinc(Deps deps) : d_(deps) {}

    // Runs read_config (which fills the settings and may throw, e.g. FileError
    // for a missing config.ini), then prepares the window. When read_config
    // throws, the window keeps its designed texts and the error goes on to
    // the caller.
    void FormCreate(const std::function<void()>& read_config);

    // First showing: stay-on-top style, then the first AMI connection, which
    // connect_ami starts; its outcome arrives through AmiChanged.
    void FormShow(const std::function<void()>& connect_ami);

    // Call control. While a call rings, the dial button answers it.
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
    // Saves the activity log to "Daduzo.log" and says where and how many
    // lines; throws FileError when it cannot. Outside log mode there is no
    // log: it says so and writes nothing.
    void Button11Click();
    // The window is asked to close: true when it may close now. An agent
    // logged into the queues is asked whether to log off first; on "Sim" the
    // log-off goes out and the window closes (view.Close) once its answer is
    // in, or at once if it fails.
    bool FormCloseQuery();

    // A number chosen in the call list goes into the number field.
    void NumeroEscolhido(const std::string& numero);
    // A short failure message in the status area.
    void MostraAviso(const std::string& text);
    // A telephone link handed to the desk: its digits go into the number
    // field, which takes the focus, so that Enter or the dial key places the
    // call; a link it refuses only says why in the status area. With
    // DiscaLink "S" the number is dialled at once when no call is up, known
    // from a status refresh (before the first one, or while the status shown
    // is old, it waits for the next).
    void OpenPhoneLink(const std::string& link);

    // MainEvents
    void StatusApplied() override;
    void StatusFailed() override;
    void PendenciaApplied(const std::string& answer) override;
    void CallClockShown(const std::string& text) override;
    void PauseClockShown(const std::string& text) override;
    void AmiChanged(const AmiHealth& health) override;
    void WebAnswered(bool answered, const std::string& error) override;

    // LogListener
    void OnLogLine(const std::string& line) override;
    void OnTraceLine(const std::string& line) override;
    void OnLogLinesReplaced(std::size_t count, const std::string& line) override;
    void OnTraceLinesReplaced(std::size_t count, const std::string& line) override;

    bool PausasCarregadas() const { return !d_.state.Pausas.empty(); }

  private:
    void LoadPauseReasons();
    void Dial(const std::string& numero);
    void ShowModo();
    // The number display's ringing look, and the dial button that answers.
    void ShowRinging(bool on);
    void Refresh() { RequestRefresh(d_.state, d_.clock); }
    std::string Numero() const { return d_.view.EditNumeroText(); }
    void Command(const std::string& code);
    // A completion that tells the agent when `what` could not be done.
    RequestDone ReportFailure(std::string what);
    // The same, and a refresh request once the answer is in.
    RequestDone RefreshAfter(std::string what);

    void DialLink(const std::string& numero);
    void ShowWebIndicator();
    // What a log view holds, so that it keeps at most kLogViewLines.
    struct ViewLines {
        std::size_t shown = 0;
        std::size_t moved_out = 0;
    };
    // Past the limit, the oldest lines leave the view a block at a time.
    template <typename Drop>
    void Bound(ViewLines& lines, const char* where, Drop drop);

    Deps d_;
    bool pausas_pending_ = false;
    bool logoff_pending_ = false;  // closing waits for the log-off's answer
    bool closing_ = false;         // the log-off is answered: close without asking
    bool stale_ = false;           // the status shown is older than the last refresh
    bool status_known_ = false;    // a status refresh has been applied
    std::string link_to_dial_;     // DiscaLink's number, waiting for a status
    LinkError ami_error_;
    WebHealth web_;
    LinkError web_error_;
    LinkIndicator web_shown_;
    ViewLines memo1_;
    ViewLines memo2_;
};

}  // namespace daduzo
