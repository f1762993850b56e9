/*
 * Test doubles for the window, alert, event, message-box and platform interfaces that record each
 * call as text instead of drawing or showing anything, so a test can assert on what the presenter
 * and lower layers produced. RecordingMainView keeps the last value of each element in a map, and
 * every write as "element=value" in arrival order. Memo lines, popup menu entries and window
 * operations each get a list of their own. RecordingAlertView and RecordingMainEvents append
 * textual cues, and RecordingMainEvents can also forward each event to another MainEvents. The
 * message boxes answer questions from fields the test sets beforehand, and FakeLink reports
 * whatever `up` holds.
 */
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/main_events.h"
#include "core/platform.h"
#include "ui/alert_view.h"
#include "ui/main_view.h"

namespace daduzo::testing {

// A main view that remembers the last value written to each element, and
// every write in order ("LNumero=123").
class RecordingMainView : public MainView {
  public:
    void Caption(const std::string& t) override { Set("Caption", t); }
    void LRamal(const std::string& t) override { Set("LRamal", t); }
    void LNumero(const std::string& t) override { Set("LNumero", t); }
    void LNumeroTime(const std::string& t) override { Set("LNumeroTime", t); }
    void LNumeroSecund(const std::string& t) override { Set("LNumeroSecund", t); }
    void LNumeroSecundTime(const std::string& t) override { Set("LNumeroSecundTime", t); }
    void LFila(const std::string& t) override { Set("LFila", t); }
    void LStatus(const std::string& t) override { Set("LStatus", t); }
    void LAgente(const std::string& t) override { Set("LAgente", t); }
    // Flags are stored as words ("visible"/"hidden", "on"/"off") so that values and writes stay
    // plain strings a test can compare.
    void IPausa(bool visible) override { Set("IPausa", visible ? "visible" : "hidden"); }
    void Ringing(bool on) override { Set("Ringing", on ? "on" : "off"); }
    void SBModoAtendimento(const std::string& t, const std::string& hint) override {
        Set("SBModoAtendimento", t);
        Set("SBModoAtendimentoHint", hint);
    }
    void SBLigarHint(const std::string& hint) override { Set("SBLigarHint", hint); }
    void StatusStale(bool stale) override { Set("StatusStale", stale ? "on" : "off"); }
    void EditNumero(const std::string& t) override { Set("EditNumero", t); }
    std::string EditNumeroText() const override { return Get("EditNumero"); }
    void FocusEditNumero() override { actions.push_back("FocusEditNumero"); }
    void PopupMenu1Add(const std::string& caption, int tag) override {
        menu.emplace_back(caption, tag);
        writes.push_back("PopupMenu1+=" + caption + "#" + std::to_string(tag));
    }
    void LogMode(bool on) override { Set("LogMode", on ? "on" : "off"); }
    void Memo1Add(const std::string& line) override { memo1.push_back(line); }
    void Memo2Add(const std::string& line) override { memo2.push_back(line); }
    // Both Drop overrides share Drop below, so the two memos trim the same way.
    void Memo1DropOldest(std::size_t n, const std::string& notice) override {
        Drop(memo1, n, notice);
    }
    void Memo2DropOldest(std::size_t n, const std::string& notice) override {
        Drop(memo2, n, notice);
    }
    // Removes the last n lines and appends one in their place, so the memo shrinks by n-1; with n
    // of 0 it only appends. n must not exceed the memo's size.
    void Memo1ReplaceLast(std::size_t n, const std::string& line) override {
        memo1.resize(memo1.size() - n);
        memo1.push_back(line);
    }
    void Memo2ReplaceLast(std::size_t n, const std::string& line) override {
        memo2.resize(memo2.size() - n);
        memo2.push_back(line);
    }
    void Aviso(const std::string& t) override { Set("Aviso", t); }

    void StayOnTop(bool on) override { actions.push_back(on ? "StayOnTop(on)" : "StayOnTop(off)"); }
    void PopupMenu1AtSBPause() override { actions.push_back("PopupMenu1AtSBPause"); }
    void ShowLogin() override { actions.push_back("ShowLogin"); }
    void ShowListaLig() override { actions.push_back("ShowListaLig"); }
    void Close() override { actions.push_back("Close"); }
    // "<text> <look>|<tooltip>", e.g. "AMI ok|AMI: conectado desde 10:00:00."
    void AmiIndicator(const LinkIndicator& s) override { Set("AmiIndicator", Shown(s)); }
    void WebIndicator(const LinkIndicator& s) override { Set("WebIndicator", Shown(s)); }
    // kLooks is indexed by the look's integer value, so its order must follow the LinkIndicator
    // look enum: look 1 gives "ok", as in "AMI ok|...".
    static std::string Shown(const LinkIndicator& s) {
        static const char* const kLooks[] = {"waiting", "ok", "retrying", "refused", "failing"};
        return s.text + " " + kLooks[static_cast<int>(s.look)] + "|" + s.tooltip;
    }

    // Last value of an element; empty when never written.
    std::string Get(const std::string& element) const {
        // Uses find rather than operator[] so that reading never creates an entry, which keeps
        // Written() false for elements never set.
        auto it = values.find(element);
        return it == values.end() ? std::string() : it->second;
    }
    // Tells an element written with an empty string apart from one never written, which Get()
    // cannot do.
    bool Written(const std::string& element) const { return values.count(element) != 0; }

    // The last value per element name; later writes overwrite earlier ones.
    std::map<std::string, std::string> values;
    // Every Set and menu addition, in order, for tests that check sequence or repeated writes.
    std::vector<std::string> writes;
    // Caption and tag pairs in the order added; nothing here clears them.
    std::vector<std::pair<std::string, int>> menu;
    // Memo lines, oldest first, as trimmed by Drop and ReplaceLast.
    std::vector<std::string> memo1, memo2;
    std::vector<std::string> actions;  // the window operations, in order

  private:
    // Like the window: the notice is the first line, then the lines kept.
    static void Drop(std::vector<std::string>& memo, std::size_t n, const std::string& notice) {
        // Only a first line starting with "---" counts as an earlier notice. It is skipped when
        // dropping and overwritten, so notices never stack: {"---old","a","b","c"} with n 2 gives
        // {notice,"c"}, and {"a","b","c"} with n 2 also gives {notice,"c"}. The next call
        // recognizes the new notice only if it also starts with "---".
        const bool has_notice = !memo.empty() && memo[0].starts_with("---");
        const auto first = memo.begin() + (has_notice ? 1 : 0);
        // At least n lines must follow the notice (or the start) for this erase to stay in range.
        memo.erase(first, first + static_cast<std::ptrdiff_t>(n));
        if (has_notice) {
            memo[0] = notice;
        } else {
            memo.insert(memo.begin(), notice);
        }
    }
    // Updates both the map and the ordered log, so a test can check the final state and the
    // sequence that led to it.
    void Set(const std::string& element, const std::string& value) {
        values[element] = value;
        writes.push_back(element + "=" + value);
    }
};

// The desktop's cues, recorded in order ("Tray=ringing|<tooltip>",
// "Notify=<numero>|<fila>|<dac>", "Withdraw", "Attention=raise" or "Attention").
class RecordingAlertView : public AlertView {
  public:
    // kNames is indexed by the TrayState value and must follow that enum's order; `tray` also
    // keeps the last state for direct checks.
    void Tray(TrayState state, const std::string& tooltip) override {
        static const char* const kNames[] = {"link down", "logged out", "free",
                                             "ringing",   "on call",    "paused"};
        tray = state;
        cues.push_back(std::string("Tray=") + kNames[static_cast<int>(state)] + "|" + tooltip);
    }
    void Notify(const IncomingCall& c) override {
        cues.push_back("Notify=" + c.numero + "|" + c.fila + "|" + c.dac);
    }
    void Withdraw() override { cues.push_back("Withdraw"); }
    void Attention(bool raise) override { cues.push_back(raise ? "Attention=raise" : "Attention"); }

    // Hands back the cues so far and leaves the list empty, so the next assertion sees only new
    // cues.
    std::vector<std::string> Take() { return std::exchange(cues, {}); }

    std::vector<std::string> cues;
    // Stays kLinkDown until the first Tray call.
    TrayState tray = TrayState::kLinkDown;
};

// What the lower layers tell the main window's presenter, recorded in order
// ("StatusApplied", "Pendencia=3", "CallClock=00:01", "Ami=down:reason", ...).
class RecordingMainEvents : public MainEvents {
  public:
    // Each override records first and then forwards when `forward` is set, so a test can read this
    // log and also watch what the real presenter does with the same event.
    void StatusApplied() override {
        events.push_back("StatusApplied");
        if (forward) forward->StatusApplied();
    }
    void StatusFailed() override {
        events.push_back("StatusFailed");
        if (forward) forward->StatusFailed();
    }
    void PendenciaApplied(const std::string& a) override {
        events.push_back("Pendencia=" + a);
        if (forward) forward->PendenciaApplied(a);
    }
    void CallClockShown(const std::string& t) override {
        events.push_back("CallClock=" + t);
        if (forward) forward->CallClockShown(t);
    }
    void PauseClockShown(const std::string& t) override {
        events.push_back("PauseClock=" + t);
        if (forward) forward->PauseClockShown(t);
    }
    void AmiChanged(const AmiHealth& h) override {
        // Indexed by the state's integer value, so the order must follow AmiHealth's state enum;
        // `health` keeps the last value received.
        static const char* const kNames[] = {"connecting", "up", "down", "refused"};
        health = h;
        events.push_back(std::string("Ami=") + kNames[static_cast<int>(h.state)] + ":" + h.reason);
        if (forward) forward->AmiChanged(h);
    }
    void WebAnswered(bool answered, const std::string& error) override {
        // Gives "Web=ok" or "Web=failed:<error>".
        events.push_back(answered ? "Web=ok" : "Web=failed:" + error);
        if (forward) forward->WebAnswered(answered, error);
    }

    // Counts exact whole-string matches: with events
    // {"StatusApplied","Pendencia=3","StatusApplied"}, Count("StatusApplied") is 2 and
    // Count("Pendencia") is 0.
    int Count(const std::string& event) const {
        int n = 0;
        for (const auto& e : events) n += e == event;
        return n;
    }

    std::vector<std::string> events;
    AmiHealth health;
    MainEvents* forward = nullptr;  // e.g. the real presenter, to see what the window shows
};

// Message boxes that record what was shown and answer questions from a script.
class RecordingMessageBoxes : public MessageBoxes {
  public:
    void ShowMessage(const std::string& text) override { shown.push_back("message:" + text); }
    void ShowWarning(const std::string& title, const std::string& text) override {
        shown.push_back("warning:" + title + ":" + text);
    }
    // Records the question and returns answer_yes, whatever the text; set the field before the
    // code under test asks.
    bool AskYesNo(const std::string& title, const std::string& text) override {
        shown.push_back("question:" + title + ":" + text);
        return answer_yes;
    }
    // Returns answer3 (kYes unless the test changes it) for every three-way question.
    Answer AskYesNoCancel(const std::string& title, const std::string& text) override {
        shown.push_back("question3:" + title + ":" + text);
        return answer3;
    }

    std::vector<std::string> shown;
    bool answer_yes = true;
    Answer answer3 = Answer::kYes;
};

// Keeps each URL it is asked to open, in order; it opens nothing.
class RecordingUrlOpener : public UrlOpener {
  public:
    void OpenUrl(const std::string& url) override { opened.push_back(url); }
    std::vector<std::string> opened;
};

// Collects every error text in order instead of showing it.
class RecordingErrorReport : public ErrorReport {
  public:
    void ReportError(const std::string& text) override { reports.push_back(text); }
    std::vector<std::string> reports;
};

// A link whose state the test sets.
class FakeLink : public LinkState {
  public:
    // Reports `up` as it stands at each call, so a test can drop or restore the link between
    // steps.
    bool connected() const override { return up; }
    bool up = true;
};

}  // namespace daduzo::testing
