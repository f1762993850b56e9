/*
 * Presents the main window: button and key handlers turn the agent's state and the number field
 * into call-center requests (commands, dials, pauses, log-off), and events from status refreshes,
 * the AMI link, the web service and the log become writes to the view. Requests finish
 * asynchronously through RequestDone callbacks that report failures in the status area and often
 * ask for a refresh. Member flags tie the asynchronous steps together: a pause-reason load in
 * flight, a log-off that closing waits for, and a telephone link held until a fresh status shows
 * no call is up. Each log view keeps its own line counter so it stays bounded.
 */
#include "ui/frm_princ.h"

#include <algorithm>
#include <utility>

#include "core/text.h"
#include "ui/call_alert.h"
#include "ui/phone_link.h"

namespace daduzo {

namespace {

// Picks the second display line: with no consultation it shows the queue text BinaFila, the 9997
// consultation shows as music, and any other consultation shows as "C: " plus its number, e.g.
// Consulta "2040" gives "C: 2040".
std::string SecondLine(const AgentState& s) {
    if (s.Consulta.empty()) return s.BinaFila;
    if (s.Consulta == "9997") return "Em música";
    return "C: " + s.Consulta;
}

// The caption claims a mode only once the server has named one; the hint
// says what a click will do.
struct Modo {
    const char* caption;
    const char* hint;
};
// TipoAtendimento "1" is shown as "A" and offers Manual; every other non-empty value is shown as
// "M" and offers Automático.
Modo ModoOf(const std::string& tipo_atendimento) {
    if (tipo_atendimento.empty()) {
        return {"?", "Muda o modo de atendimento; o atual ainda não é conhecido"};
    }
    if (tipo_atendimento == "1") return {"A", "Muda para atendimento Manual"};
    return {"M", "Muda para atendimento Automático"};
}

}  // namespace

void TfrmPrinc::FormCreate(const std::function<void()>& read_config) {
    read_config();
    // Runs after read_config so that LimiteLog is filled; when LogCapOfSetting yields nothing, the
    // log's default cap applies.
    d_.log.SetCap(LogCapOfSetting(d_.state.LimiteLog).value_or(ActivityLog::kDefaultCap));
    auto& v = d_.view;
    if (d_.state.ModoLog) v.LogMode(true);
    v.Caption(d_.state.Versao);
    v.LRamal("Ramal: " + d_.state.Ramal);
    // The number, clock and queue labels and the field start empty, so nothing shows until status,
    // clocks and pendencies arrive.
    v.LNumero("");
    v.LNumeroTime("");
    v.LNumeroSecund("");
    v.LNumeroSecundTime("");
    v.LFila("");
    v.EditNumero("");
    ShowModo();
    ShowRinging(false);
    // A default AmiHealth describes the link before the first connection attempt reports through
    // AmiChanged.
    v.AmiIndicator(DescribeAmiLink({}, ami_error_));
    ShowWebIndicator();
}

void TfrmPrinc::FormShow(const std::function<void()>& connect_ami) {
    // Only the exact setting "S" turns stay-on-top on.
    d_.view.StayOnTop(d_.state.OnTop == "S");
    connect_ami();
}

// The menu is only ever appended to, so reasons are asked for only while none
// is stored: a load that stored some is never repeated (that would duplicate
// entries), one that stored none is tried again.
void TfrmPrinc::LoadPauseReasons() {
    if (PausasCarregadas() || pausas_pending_) return;
    // Blocks a second request while one is out, since pause clicks, status refreshes and AMI
    // reconnections can all call here in quick succession.
    pausas_pending_ = true;
    d_.agente.ListaPausa(
        [this](const RequestOutcome& outcome, const std::vector<PausaMenuItem>& menu) {
            // The flag clears before the items are added, and whatever menu arrived is appended
            // even when the outcome failed.
            pausas_pending_ = false;
            for (const PausaMenuItem& item : menu) d_.view.PopupMenu1Add(item.caption, item.tag);
            if (!outcome.ok()) d_.log.GravaLog("ListaPausa:", outcome.error);
        });
}

// The message is built from `what`, e.g. a failed Command("*4") shows "Comando *4: o servidor não
// respondeu."; a successful outcome shows nothing.
RequestDone TfrmPrinc::ReportFailure(std::string what) {
    return [this, what = std::move(what)](const RequestOutcome& outcome) {
        if (!outcome.ok()) MostraAviso(what + ": o servidor não respondeu.");
    };
}

RequestDone TfrmPrinc::RefreshAfter(std::string what) {
    // Refresh runs before the failure report and whatever the outcome, so the state is asked for
    // again even after a failure.
    return [this, report = ReportFailure(std::move(what))](const RequestOutcome& outcome) {
        Refresh();
        report(outcome);
    };
}

void TfrmPrinc::MostraAviso(const std::string& text) {
    d_.view.Aviso(text);
}

void TfrmPrinc::Command(const std::string& code) {
    d_.agente.SetCommand(code, ReportFailure("Comando " + code));
}

void TfrmPrinc::SBLoginClick() {
    // Only the exact StatusLogin "Logado" counts as logged in. Declining returns without opening
    // the login dialog; accepting sends the log-off and opens the dialog without waiting for its
    // answer.
    if (d_.state.StatusLogin == "Logado") {
        if (!d_.boxes.AskYesNo("Atenção",
                               "Ao deslogar a ligação atual será interrompida.\r\n"
                               "Deseja Continuar?")) {
            return;
        }
        d_.agente.LogOffAgente(d_.state.CodAgente, RefreshAfter("Logoff"));
    }
    d_.view.ShowLogin();
}

void TfrmPrinc::SBLigacoesClick() {
    d_.view.ShowListaLig();
}

void TfrmPrinc::Button11Click() {
    if (!d_.state.ModoLog) {
        MostraAviso("O modo log está desligado (OnLog:=S no config.ini): não há log para salvar.");
        return;
    }
    // Save reports the file written, the lines it holds and how many lines the cap had already
    // dropped.
    const ActivityLog::Saved saved = d_.log.Save("Daduzo.log");
    std::string text =
        "Log salvo em " + saved.file.string() + ": " + std::to_string(saved.lines) + " linhas.";
    if (saved.dropped > 0) {
        text += "\r\nAs " + std::to_string(saved.dropped) +
                " linhas mais antigas já tinham sido descartadas (a primeira linha do arquivo "
                "diz isso).";
    }
    d_.boxes.ShowMessage(text);
}

bool TfrmPrinc::FormCloseQuery() {
    // closing_ lets the view.Close issued by the log-off callback pass without asking again.
    if (closing_) return true;
    // While the log-off is out, every close request is refused, so a second click cannot send it
    // twice.
    if (logoff_pending_) return false;
    if (d_.state.StatusLogin != "Logado") return true;
    switch (d_.boxes.AskYesNoCancel("Atenção",
                                    "Você está logado nas filas.\r\n"
                                    "Deseja fazer o logoff antes de sair?")) {
        case MessageBoxes::Answer::kNo:
            return true;
        case MessageBoxes::Answer::kCancel:
            return false;
        case MessageBoxes::Answer::kYes:
            break;
    }
    // Closing is refused now; the callback closes the window whether or not the log-off succeeded,
    // and a failure is only logged.
    logoff_pending_ = true;
    d_.agente.LogOffAgente(d_.state.CodAgente, [this](const RequestOutcome& outcome) {
        if (!outcome.ok()) d_.log.GravaLog("Logoff:", outcome.error);
        logoff_pending_ = false;
        closing_ = true;
        d_.view.Close();
    });
    return false;
}

// While a call rings the button answers it, as Enter does then. Otherwise
// an empty field changes nothing: emptying UltimoNumero would open the
// current call's page a second time.
void TfrmPrinc::SBLigarClick() {
    if (IsRinging(d_.state)) {
        Command("#");
        return;
    }
    const std::string numero = Numero();
    if (!numero.empty()) Dial(numero);
}

void TfrmPrinc::Dial(const std::string& numero) {
    // UltimoNumero is always recorded, but the dial request goes out only when Bina is empty, that
    // is, with no call up.
    d_.state.UltimoNumero = numero;
    if (d_.state.Bina.empty()) d_.agente.SetLigacao(numero, ReportFailure("Ligação"));
}

void TfrmPrinc::SBDesligarClick() {
    // A consultation takes precedence: "*3" goes out while one is up, "*0" only for a call without
    // one, and with neither nothing is sent.
    if (!d_.state.Consulta.empty()) {
        Command("*3");
    } else if (!d_.state.Bina.empty()) {
        Command("*0");
    }
}

void TfrmPrinc::SBConsultarClick() {
    const std::string numero = Numero();
    // Consulting needs a call up, no consultation yet and a number; e.g. the number 2040 sends
    // "*22040#".
    if (!d_.state.Bina.empty() && d_.state.Consulta.empty() && !numero.empty()) {
        Command("*2" + numero + "#");
    }
}

void TfrmPrinc::SBTransferirClick() {
    // Without a consultation the click sends nothing.
    if (!d_.state.Consulta.empty()) Command("*4");
}

// Music on hold is a consultation of 9997.
void TfrmPrinc::SBMusicaClick() {
    // The same button starts the 9997 consultation during a call that has none and ends it while
    // it is up; any other consultation makes the click do nothing.
    if (!d_.state.Bina.empty() && d_.state.Consulta.empty()) {
        Command("*29997#");
    } else if (d_.state.Consulta == "9997") {
        Command("*3");
    }
}

void TfrmPrinc::SBModoAtendimentoClick() {
    // The new mode reaches the button only through the refresh that follows, via StatusApplied and
    // ShowModo.
    d_.agente.GetAtendAutomatico(RefreshAfter("Modo de atendimento"));
}

void TfrmPrinc::SBPauseClick() {
    // Reasons are requested on every click, so a load that earlier stored none is tried again.
    LoadPauseReasons();
    if (d_.state.EmPausa == "S") {
        // With EmPausa "S" the click sends PausaAgente with "0" and reason "-1" and opens no menu.
        // Otherwise the menu opens, and a chosen entry comes back through PopupItemClick.
        d_.agente.PausaAgente(d_.state.ListaFila, d_.state.CodAgente, "0", "-1",
                              RefreshAfter("Pausa"));
    } else {
        d_.view.PopupMenu1AtSBPause();
    }
}

void TfrmPrinc::PopupItemClick(int tag) {
    // The entry's tag is sent as text together with "1", e.g. tag 3 sends "3".
    d_.agente.PausaAgente(d_.state.ListaFila, d_.state.CodAgente, "1", std::to_string(tag),
                          RefreshAfter("Pausa"));
}

// The field is read afresh at each step: step 1 empties it.
void TfrmPrinc::EditNumeroKeyPress(char key) {
    if (key != '\r') return;
    const AgentState& s = d_.state;
    // A ringing call (BinaFila containing "chamando" in any ASCII case) is answered and the field
    // emptied, and the steps below still run. A 9997 consultation makes Enter do nothing.
    if (text::ContainsIgnoreAsciiCase(s.BinaFila, "chamando")) {
        Command("#");
        d_.view.EditNumero("");
    } else if (s.Consulta == "9997") {
        return;
    }
    // With both a call and a consultation up, Enter transfers, whatever the field holds.
    if (!s.Bina.empty() && !s.Consulta.empty()) {
        Command("*4");
        return;
    }
    const std::string numero = Numero();
    if (numero.empty()) return;
    // With a call up the number is consulted, e.g. 2040 sends "*22040#"; with none it is dialled.
    // Either way the field is emptied afterwards.
    if (!s.Bina.empty()) {
        Command("*2" + numero + "#");
    } else {
        Dial(numero);
    }
    d_.view.EditNumero("");
}

void TfrmPrinc::NumeroEscolhido(const std::string& numero) {
    d_.view.EditNumero(numero);
}

void TfrmPrinc::OpenPhoneLink(const std::string& link) {
    // An empty number means the link was refused, and recusa says why.
    const PhoneLink read = ReadPhoneLink(link, d_.state.PrefixoInternacional);
    if (read.numero.empty()) {
        MostraAviso(read.recusa);
        return;
    }
    // Any number still waiting from an earlier link is dropped, so only the newest link can be
    // dialled.
    link_to_dial_.clear();
    d_.view.EditNumero(read.numero);
    d_.view.FocusEditNumero();
    if (d_.state.DiscaLink != "S") return;
    // A status not yet known, or older than the last refresh, may hide a call.
    if (status_known_ && !stale_) {
        DialLink(read.numero);
    } else {
        link_to_dial_ = read.numero;
    }
}

// As Enter does without a call: dial, then empty the field. During a call, a
// ringing one too, the number stays in the field for the agent to decide.
void TfrmPrinc::DialLink(const std::string& numero) {
    if (Numero() != numero) return;  // the agent has changed it meanwhile
    // A call or a consultation blocks the dial.
    if (!d_.state.Bina.empty() || !d_.state.Consulta.empty()) {
        MostraAviso("Ligação em curso: o número do link ficou no campo.");
        return;
    }
    Dial(numero);
    d_.view.EditNumero("");
}

void TfrmPrinc::StatusApplied() {
    const AgentState& s = d_.state;
    auto& v = d_.view;
    // Every status-driven element is rewritten from the new state on each refresh, including the
    // ringing look.
    v.LNumero(s.Bina);
    v.LStatus("Status: " + s.StatusLogin);
    v.LAgente("Agente: " + s.NomeAgente);
    v.IPausa(s.EmPausa == "S");
    ShowModo();
    v.LNumeroSecund(SecondLine(s));
    ShowRinging(IsRinging(s));
    // The stale mark is cleared only if it was set, so the view is written only on a change.
    if (stale_) {
        stale_ = false;
        v.StatusStale(false);
    }
    LoadPauseReasons();
    // The flag is set after the view is updated, so a waiting link is judged against this status.
    status_known_ = true;
    // exchange empties link_to_dial_ before DialLink runs, so each waiting link is tried only
    // once.
    if (!link_to_dial_.empty()) DialLink(std::exchange(link_to_dial_, {}));
}

void TfrmPrinc::StatusFailed() {
    // Repeated failures write the stale mark only the first time; StatusApplied clears it.
    if (stale_) return;
    stale_ = true;
    d_.view.StatusStale(true);
}

void TfrmPrinc::ShowModo() {
    const Modo modo = ModoOf(d_.state.TipoAtendimento);
    d_.view.SBModoAtendimento(modo.caption, modo.hint);
}

void TfrmPrinc::ShowRinging(bool on) {
    d_.view.Ringing(on);
    d_.view.SBLigarHint(on ? "Atende a ligação." : "Origina ligação.");
}

void TfrmPrinc::PendenciaApplied(const std::string& answer) {
    // An empty answer clears the queue label instead of leaving a bare "Filas: ".
    d_.view.LFila(answer.empty() ? std::string() : "Filas: " + answer);
}

void TfrmPrinc::CallClockShown(const std::string& text) {
    d_.view.LNumeroTime(text);
}

void TfrmPrinc::PauseClockShown(const std::string& text) {
    d_.view.LNumeroSecundTime(text);
}

void TfrmPrinc::AmiChanged(const AmiHealth& health) {
    auto& v = d_.view;
    // Only a report that carries a reason replaces the kept error, so a recovered link still shows
    // its last failure.
    if (!health.reason.empty()) ami_error_ = {health.reason, health.since};
    v.AmiIndicator(DescribeAmiLink(health, ami_error_));
    // Connecting changes only the indicator, and Up also retries the pause reasons. Down and
    // Refused write the number display, then leave the switch to clear both clocks and the ringing
    // look.
    switch (health.state) {
        case AmiHealth::State::kConnecting:
            return;
        case AmiHealth::State::kUp:
            LoadPauseReasons();
            return;
        case AmiHealth::State::kDown:
            v.LNumero("Falha Conexão");
            v.LNumeroSecund("Reconectando...");
            break;
        case AmiHealth::State::kRefused:
            v.LNumero("Login recusado");
            // For a refused login the server's reason becomes the second line.
            v.LNumeroSecund(health.reason);
            break;
    }
    v.LNumeroTime("");
    v.LNumeroSecundTime("");
    ShowRinging(false);
}

void TfrmPrinc::WebAnswered(bool answered, const std::string& error) {
    const TimePoint now = d_.clock.now();
    const auto state = answered ? WebHealth::State::kAnswering : WebHealth::State::kFailing;
    // since resets only when the state changes, so a run of successful answers keeps the time of
    // the first.
    if (state != web_.state) web_ = {state, now};
    // A failure without text is recorded as "sem resposta"; a success leaves the last error for
    // the tool tip.
    if (!answered) web_error_ = {error.empty() ? "sem resposta" : error, now};
    ShowWebIndicator();
}

// Written only when it changes: every web answer passes here.
void TfrmPrinc::ShowWebIndicator() {
    LinkIndicator shown = DescribeWebLink(web_, web_error_);
    // The first call always writes, because the default web_shown_ has an empty text that no
    // description equals.
    if (shown == web_shown_ && !shown.text.empty()) return;
    web_shown_ = std::move(shown);
    d_.view.WebIndicator(web_shown_);
}

namespace {
constexpr std::size_t kDropBlock = 1000;  // removing lines one by one would cost more
}  // namespace

template <typename Drop>
void TfrmPrinc::Bound(ViewLines& lines, const char* where, Drop drop) {
    // Each line adds one to the counter. Past kLogViewLines, kDropBlock lines leave at once and
    // moved_out keeps the running total for the notice, e.g. after two drops the notice says 2000.
    if (++lines.shown <= kLogViewLines) return;
    lines.shown -= kDropBlock;
    lines.moved_out += kDropBlock;
    // `where` ends the notice text: the log view adds a reminder about SalvaLog, and the trace
    // view adds nothing.
    drop(kDropBlock, "--- " + std::to_string(lines.moved_out) +
                         " linhas mais antigas foram retiradas desta vista" + where + " ---");
}

void TfrmPrinc::OnLogLine(const std::string& line) {
    d_.view.Memo1Add(line);
    Bound(memo1_, " (o botão SalvaLog grava todas)",
          [this](std::size_t n, const std::string& notice) { d_.view.Memo1DropOldest(n, notice); });
}

void TfrmPrinc::OnLogLinesReplaced(std::size_t count, const std::string& line) {
    d_.view.Memo1ReplaceLast(count, line);
    // ReplaceLast turns `count` lines into one: shown drops by count, clamped at zero, and Bound
    // adds the new line back, e.g. 5 shown and count 3 give 2, then 3.
    memo1_.shown -= std::min(count, memo1_.shown);
    Bound(memo1_, " (o botão SalvaLog grava todas)",
          [this](std::size_t n, const std::string& notice) { d_.view.Memo1DropOldest(n, notice); });
}

void TfrmPrinc::OnTraceLinesReplaced(std::size_t count, const std::string& line) {
    d_.view.Memo2ReplaceLast(count, line);
    // The same accounting as for the log view, on the trace view's own counter.
    memo2_.shown -= std::min(count, memo2_.shown);
    Bound(memo2_, "",
          [this](std::size_t n, const std::string& notice) { d_.view.Memo2DropOldest(n, notice); });
}

void TfrmPrinc::OnTraceLine(const std::string& line) {
    d_.view.Memo2Add(line);
    Bound(memo2_, "",
          [this](std::size_t n, const std::string& notice) { d_.view.Memo2DropOldest(n, notice); });
}

}  // namespace daduzo
