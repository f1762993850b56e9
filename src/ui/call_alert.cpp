/*
 * Decides what the desktop shows besides the main window. Every event first goes to the window
 * presenter. Status refreshes and AMI changes then recompute the tray state and tooltip, and a
 * status refresh also detects a new incoming call, which is notified once and given one attention
 * request, with the notification withdrawn later. The free functions derive ringing, queue name,
 * tray state and tooltip from AgentState, while CallAlert remembers the numbers and the last tray
 * pair between calls.
 */
#include "ui/call_alert.h"

#include "core/text.h"

namespace daduzo {

namespace {

// Two numbers count as the same when their last 8 characters match: "0551133334444" and "33334444"
// are one number.
constexpr std::size_t kSameNumberTail = 8;

bool SameNumber(const std::string& a, const std::string& b) {
    return text::LastChars(a, kSameNumberTail) == text::LastChars(b, kSameNumberTail);
}

}  // namespace

bool IsRinging(const AgentState& s) {
    return !s.Bina.empty() && text::ContainsIgnoreAsciiCase(s.BinaFila, "chamando");
}

std::string QueueName(const std::string& bina_fila) {
    // The word becomes a space, and runs of spaces collapse with leading ones dropped: "suporte
    // chamando" becomes "suporte  ", the loop keeps "suporte ", and the trailing space is then
    // removed.
    const std::string without = text::ReplaceAllIgnoreAsciiCase(bina_fila, "chamando", " ");
    std::string name;
    for (const char c : without) {
        if (c == ' ' && (name.empty() || name.back() == ' ')) continue;
        name += c;
    }
    if (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

TrayState TrayStateOf(const AgentState& s, AmiHealth::State link) {
    // Order matters: a link that is not up hides everything else, and a call in Bina shows as
    // ringing or on call even when EmPausa is "S".
    if (link != AmiHealth::State::kUp) return TrayState::kLinkDown;
    if (s.StatusLogin != "Logado") return TrayState::kLoggedOut;
    if (IsRinging(s)) return TrayState::kRinging;
    if (!s.Bina.empty()) return TrayState::kOnCall;
    if (s.EmPausa == "S") return TrayState::kPaused;
    return TrayState::kFree;
}

std::string TrayTooltip(TrayState state, const AgentState& s, AmiHealth::State link) {
    std::string what;
    switch (state) {
        case TrayState::kLinkDown:
            // Any link state other than connecting or refused reads as a connection failure.
            what = link == AmiHealth::State::kConnecting ? "Conectando..."
                   : link == AmiHealth::State::kRefused  ? "Login recusado"
                                                         : "Falha Conexão";
            break;
        case TrayState::kLoggedOut:
            what = "Deslogado";
            break;
        case TrayState::kFree:
            what = "Livre";
            break;
        case TrayState::kRinging:
            what = "Chamando: " + s.Bina;
            break;
        case TrayState::kOnCall:
            what = "Em ligação: " + s.Bina;
            break;
        case TrayState::kPaused:
            what = "Em pausa";
            break;
    }
    return "Daduzo - Ramal: " + s.Ramal + "\n" + what;
}

void CallAlert::Start() {
    ShowTray();
}

// The dial button writes UltimoNumero between refreshes, the screen pop right
// after one; either way a changed value is a number this call need not be
// told about. It is forgotten when a call ends, so the same number calling in
// later is told again.
bool CallAlert::NewIncomingCall() {
    const AgentState& s = d_.state;
    // ultimo_seen_ only detects a change; each new UltimoNumero becomes dialled_, whatever the
    // current caller is.
    if (s.UltimoNumero != ultimo_seen_) dialled_ = ultimo_seen_ = s.UltimoNumero;
    if (s.Bina.empty()) {
        // dialled_ is forgotten only when a told call ends, so a number dialled while idle is kept
        // until its own call appears and then ends.
        if (!told_.empty()) dialled_.clear();
        told_.clear();
        return false;
    }
    // Same call as the last one told, compared by the 8-character tail: nothing new to tell.
    if (!told_.empty() && SameNumber(s.Bina, told_)) return false;
    told_ = s.Bina;
    // A new caller is told unless it is the number just dialled: dialled "33334444" with Bina
    // "0551133334444" gives false, though told_ still records it.
    return dialled_.empty() || !SameNumber(s.Bina, dialled_);
}

// A notification stays while it has something to say: until the call ends,
// or, for a call that rang, until it is answered.
void CallAlert::StatusApplied() {
    d_.window.StatusApplied();
    const AgentState& s = d_.state;
    if (NewIncomingCall()) {
        // Notifica "N" suppresses only the notification; the attention request is still made.
        if (s.Notifica != "N") {
            d_.view.Notify({s.Bina, QueueName(s.BinaFila), s.BinaDac});
            notified_ = true;
            notified_ringing_ = IsRinging(s);
        }
        d_.view.Attention(s.Destaca == "S");
    } else if (notified_ && (s.Bina.empty() || (notified_ringing_ && !IsRinging(s)))) {
        d_.view.Withdraw();
        notified_ = false;
    }
    ShowTray();
}

void CallAlert::AmiChanged(const AmiHealth& health) {
    d_.window.AmiChanged(health);
    link_ = health.state;
    ShowTray();
}

void CallAlert::ShowTray() {
    // Bandeja "N" leaves the tray untouched and does not update shown_, so the next permitted call
    // shows the state again.
    if (d_.state.Bandeja == "N") return;
    const TrayState state = TrayStateOf(d_.state, link_);
    auto now = std::make_pair(state, TrayTooltip(state, d_.state, link_));
    // Only a change of state or tooltip reaches the view.
    if (shown_ == now) return;
    shown_ = now;
    d_.view.Tray(now.first, now.second);
}

// The remaining events only pass through to the window.
void CallAlert::StatusFailed() {
    d_.window.StatusFailed();
}
void CallAlert::PendenciaApplied(const std::string& answer) {
    d_.window.PendenciaApplied(answer);
}
void CallAlert::CallClockShown(const std::string& text) {
    d_.window.CallClockShown(text);
}
void CallAlert::PauseClockShown(const std::string& text) {
    d_.window.PauseClockShown(text);
}
void CallAlert::WebAnswered(bool answered, const std::string& error) {
    d_.window.WebAnswered(answered, error);
}

}  // namespace daduzo
