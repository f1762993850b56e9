// Which status answers make a new incoming call, what the tray shows, and
// what the three settings change.
#include "ui/call_alert.h"

#include <gtest/gtest.h>

#include "support/recording_views.h"

namespace daduzo::testing {
namespace {

using Cues = std::vector<std::string>;

// Fixture for one logged-in desk on extension 2001; alert is declared last, so state, window and
// view exist before it is built from them.
class CallAlertTest : public ::testing::Test {
  protected:
    CallAlertTest() {
        state.Ramal = "2001";
        state.StatusLogin = "Logado";
    }

    // One applied status answer: the caller, its queue text and DAC.
    void Apply(const std::string& bina, const std::string& fila = "suporte",
               const std::string& dac = "300") {
        state.Bina = bina;
        state.BinaFila = fila;
        state.BinaDac = dac;
        alert.StatusApplied();
    }
    // Returns only the call cues produced since the previous Take, which Calls clears.
    Cues Answer(const std::string& bina, const std::string& fila = "suporte",
                const std::string& dac = "300") {
        Apply(bina, fila, dac);
        return Calls();
    }
    // The cues without the tray's, which have their own test.
    Cues Calls() {
        Cues out;
        // Take empties the recorded cues, so each call sees only what happened since the last one.
        for (auto& c : view.Take()) {
            if (c.rfind("Tray=", 0) != 0) out.push_back(c);
        }
        return out;
    }
    // Marks the AMI link up with no reason.
    void LinkUp() { alert.AmiChanged({AmiHealth::State::kUp, "", {}}); }

    AgentState state;
    RecordingMainEvents window;
    RecordingAlertView view;
    CallAlert alert{{state, window, view}};
};

TEST_F(CallAlertTest, EachNewCallerIsToldOnce) {
    LinkUp();
    // Notify carries the caller, the queue name without the ringing word, and the DAC, separated
    // by "|".
    const Cues told = {"Notify=11988887777|suporte|300", "Attention"};
    EXPECT_EQ(Answer("", ""), Cues{});
    EXPECT_EQ(Answer("11988887777", "suporte chamando"), told);
    // The same caller with the same ringing text counts as the same call and produces nothing.
    EXPECT_EQ(Answer("11988887777", "suporte chamando"), Cues{}) << "the same call refreshed";
    EXPECT_EQ(Answer("11988887777", "suporte"), Cues{"Withdraw"}) << "answered";
    // "011988887777" and "11988887777" share their last 8 characters, "88887777", and are treated
    // as the same caller.
    EXPECT_EQ(Answer("011988887777", "suporte"), Cues{}) << "same last 8 characters";
    EXPECT_EQ(Answer("", ""), Cues{}) << "the call ends";
    EXPECT_EQ(Answer("11988887777", "suporte chamando"), told) << "the same caller again";
    // A different caller right after the last one is announced at once, with empty queue and DAC
    // fields.
    EXPECT_EQ(Answer("2002", "", ""), (Cues{"Notify=2002||", "Attention"}))
        << "a new caller without queue or DAC, straight after the last";
    // Eight Answer calls, each passed to the window; StatusFailed is passed on too but produces no
    // cue.
    EXPECT_EQ(window.Count("StatusApplied"), 8) << "every answer reaches the window first";
    alert.StatusFailed();
    EXPECT_EQ(window.Count("StatusFailed"), 1) << "and so does a refresh without one";
    EXPECT_EQ(Calls(), Cues{});
}

// A notification stays while it has something to say: a ringing call's
// until it is answered, an answered one's (automatic answering) until it ends.
TEST_F(CallAlertTest, TheNotificationIsTakenBackWhenItHasNothingMoreToSay) {
    LinkUp();
    const struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> answers;  // caller, queue text
        Cues last;
    } cases[] = {
        {"rang, then ended unanswered", {{"1198888", "suporte chamando"}, {"", ""}}, {"Withdraw"}},
        {"answered automatically, still on the call",
         {{"1198888", "suporte"}, {"1198888", "suporte"}},
         {}},
        {"answered automatically, then ended", {{"1198888", "suporte"}, {"", ""}}, {"Withdraw"}},
        {"a new caller straight after: replaced, not taken back",
         {{"1198888", "suporte chamando"}, {"2133334444", "vendas chamando"}},
         {"Notify=2133334444|vendas|300", "Attention"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from no call, so nothing carries over; after its steps, the first
        // call's two cues are dropped and the rest compared.
        Answer("", "");
        for (const auto& [bina, fila] : c.answers) Apply(bina, fila);
        Cues all = Calls();
        all.erase(all.begin(), all.begin() + 2);  // the first call's Notify and Attention
        EXPECT_EQ(all, c.last);
    }
    // With Notifica "N" only Attention is given, so when the call ends there is no notification to
    // withdraw.
    state.Notifica = "N";
    Answer("", "");
    EXPECT_EQ(Answer("1198888", "suporte chamando"), Cues{"Attention"});
    EXPECT_EQ(Answer("", ""), Cues{}) << "nothing shown, nothing to take back";
}

TEST_F(CallAlertTest, ADialledNumberIsNoIncomingCall) {
    LinkUp();
    state.UltimoNumero = "551133334444";  // the dial button
    EXPECT_EQ(Answer(""), Cues{}) << "not up yet";
    // The caller is the dialled number without its leading digits, so it is not announced as
    // incoming.
    EXPECT_EQ(Answer("1133334444", "Dial"), Cues{});
    EXPECT_EQ(Answer("", ""), Cues{});
    // Without a screen pop nothing clears UltimoNumero: the same number calling
    // in later is an incoming call.
    EXPECT_EQ(Answer("1133334444"), (Cues{"Notify=1133334444|suporte|300", "Attention"}));
    // The screen pop marks the caller as handled after the window saw it.
    state.UltimoNumero = "1133334444";
    // Once UltimoNumero equals the caller, the call is treated as already handled.
    EXPECT_EQ(Answer("1133334444"), Cues{});
}

TEST_F(CallAlertTest, Settings) {
    struct Case {
        const char* name;
        std::string notifica, bandeja, destaca;
        Cues call;
        bool tray;
    };
    // Only Notifica and Bandeja exactly "N" and Destaca exactly "S" change anything; "n" or "S "
    // do not. Destaca "S" turns Attention into "Attention=raise", and Bandeja "N" leaves no tray
    // cue.
    const Case cases[] = {
        {"absent", "", "", "", {"Notify=11988887777|suporte|300", "Attention"}, true},
        {"Notifica:=N", "N", "", "", {"Attention"}, true},
        {"Notifica:=n is no N", "n", "", "", {"Notify=11988887777|suporte|300", "Attention"}, true},
        {"Bandeja:=N", "", "N", "", {"Notify=11988887777|suporte|300", "Attention"}, false},
        {"Destaca:=S", "", "", "S", {"Notify=11988887777|suporte|300", "Attention=raise"}, true},
        {"Destaca:=S ", "", "", "S ", {"Notify=11988887777|suporte|300", "Attention"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AgentState s;
        s.StatusLogin = "Logado";
        s.Notifica = c.notifica;
        s.Bandeja = c.bandeja;
        s.Destaca = c.destaca;
        RecordingAlertView v;
        // Each case has its own state, view and alert but shares the fixture's window.
        CallAlert a{{s, window, v}};
        a.Start();
        a.AmiChanged({AmiHealth::State::kUp, "", {}});
        s.Bina = "11988887777";
        s.BinaFila = "suporte";
        s.BinaDac = "300";
        a.StatusApplied();
        Cues calls, trays;
        // Cues are split by the "Tray=" prefix so that calls and tray writes are checked apart.
        for (auto& cue : v.cues) (cue.rfind("Tray=", 0) == 0 ? trays : calls).push_back(cue);
        EXPECT_EQ(calls, c.call);
        EXPECT_EQ(!trays.empty(), c.tray);
    }
}

TEST_F(CallAlertTest, TrayFollowsTheState) {
    alert.Start();
    // A tray cue is an icon name and a tooltip separated by "|"; before the link is up the tooltip
    // reads "Conectando...".
    EXPECT_EQ(view.Take(), Cues{"Tray=link down|Daduzo - Ramal: 2001\nConectando..."});
    struct Step {
        const char* name;
        std::function<void()> change;
        std::string tray;  // empty: the tray is not written again
    };
    // A tray text is written only when it changes, so the repeated answer writes none; ringing is
    // found with the ringing word in capitals too.
    const Step steps[] = {
        {"link up", [&] { LinkUp(); }, "free|Daduzo - Ramal: 2001\nLivre"},
        {"same answer", [&] { alert.StatusApplied(); }, ""},
        {"ringing", [&] { Apply("1188", "Suporte CHAMANDO"); },
         "ringing|Daduzo - Ramal: 2001\nChamando: 1188"},
        {"answered", [&] { Apply("1188", "Suporte"); },
         "on call|Daduzo - Ramal: 2001\nEm ligação: 1188"},
        {"paused",
         [&] {
             state.EmPausa = "S";
             Apply("", "");
         },
         "paused|Daduzo - Ramal: 2001\nEm pausa"},
        {"logged out",
         [&] {
             state.StatusLogin = "Deslogado";
             alert.StatusApplied();
         },
         "logged out|Daduzo - Ramal: 2001\nDeslogado"},
        {"link lost",
         [&] {
             alert.AmiChanged({AmiHealth::State::kDown, "x", {}});
         },
         "link down|Daduzo - Ramal: 2001\nFalha Conexão"},
        {"login refused",
         [&] {
             alert.AmiChanged({AmiHealth::State::kRefused, "x", {}});
         },
         "link down|Daduzo - Ramal: 2001\nLogin recusado"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // Clears cues left by earlier steps; substr(5) strips "Tray=" before the comparison.
        view.Take();
        step.change();
        Cues trays;
        for (auto& cue : view.cues) {
            if (cue.rfind("Tray=", 0) == 0) trays.push_back(cue.substr(5));
        }
        EXPECT_EQ(trays, step.tray.empty() ? Cues{} : Cues{step.tray});
    }
    // The window received the last health change as well.
    EXPECT_EQ(window.health.state, AmiHealth::State::kRefused) << "the window heard it first";
}

TEST(IsRinging, QueueTextSaysSo) {
    const struct {
        std::string bina, fila;
        bool ringing;
    } cases[] = {
        {"1188", "suporte chamando", true}, {"1188", "CHAMANDO", true}, {"1188", "suporte", false},
        {"", "suporte chamando", false},    {"1188", "chamad", false},
    };
    // Ringing needs a caller and the whole word "chamando" in the queue text, in any letter case;
    // "chamad" is not enough.
    for (const auto& c : cases) {
        AgentState s;
        s.Bina = c.bina;
        s.BinaFila = c.fila;
        EXPECT_EQ(IsRinging(s), c.ringing) << c.bina << " " << c.fila;
    }
}

// The notification names the queue, not the word that says the call rings
// (the screen pop's %fila% keeps the server's text).
TEST(QueueName, WithoutTheRingingWord) {
    const struct {
        const char* fila;
        const char* name;
    } cases[] = {
        {"suporte chamando", "suporte"},
        {"Suporte CHAMANDO", "Suporte"},
        {"chamando vendas", "vendas"},
        {"vendas chamando (2)", "vendas (2)"},
        {"suporte", "suporte"},
        {"chamando", ""},
        {"", ""},
        {"retenção  chamando", "retenção"},
    };
    // The ringing word is removed wherever it stands, and the spaces left around the result are
    // trimmed, e.g. "vendas chamando (2)" gives "vendas (2)" and "chamando" alone gives "".
    for (const auto& c : cases) EXPECT_EQ(QueueName(c.fila), c.name) << c.fila;
}

}  // namespace
}  // namespace daduzo::testing
