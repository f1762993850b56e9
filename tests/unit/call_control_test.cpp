// The main window's button and Enter rules, as tables over the agent state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/manual_event_loop.h"
#include "support/recording_windows.h"
#include "ui/frm_princ.h"

namespace daduzo {
namespace {

using testing::RecordingCallCenter;
using testing::RecordingMainView;
using testing::RecordingMessageBoxes;
using Calls = std::vector<std::string>;

// Holds the five values a case sets, in the order bina, consulta, bina_fila, em_pausa, numero. A
// short initializer such as {"300", "401"} therefore sets only the call and the consultation and
// leaves the rest empty.
struct Situation {
    std::string bina{}, consulta{}, bina_fila{}, em_pausa{}, numero{};
};

// C++ builds members in declaration order, so every collaborator exists before log and frm are
// built. log takes state and clock, and frm takes all six through its brace-initialized dependency
// list. Moving frm above any of them would hand it an object that is not yet constructed.
class CallControl : public ::testing::Test {
  protected:
    // Copies a situation into the agent state and the number field. It also fixes the queue list
    // and agent code that appear in the expected pause requests, as in
    // "PausaAgente(100|200,77,0,-1)". It does not clear anything else, so callers reset the state
    // first.
    void Prepare(const Situation& s) {
        state.Bina = s.bina;
        state.Consulta = s.consulta;
        state.BinaFila = s.bina_fila;
        state.EmPausa = s.em_pausa;
        state.ListaFila = "100|200";
        state.CodAgente = "77";
        view.EditNumero(s.numero);
    }

    ManualClock clock;
    AgentState state;
    ActivityLog log{state, clock};
    RecordingMainView view;
    RecordingMessageBoxes boxes;
    RecordingCallCenter agente;
    TfrmPrinc frm{{state, clock, log, view, boxes, agente}};
};

// click is a pointer to a TfrmPrinc member function, so one table drives every button. sent is the
// ordered list of requests the recording call center must see. refresh is the expected
// AtualizaPendente, and actions lists the view actions expected.
struct ButtonCase {
    const char* name;
    void (TfrmPrinc::*click)();
    Situation situation;
    Calls sent;
    bool refresh;
    std::vector<std::string> actions;
};

TEST_F(CallControl, ButtonRules) {
    // clang-format off
    const ButtonCase cases[] = {
        {"dial without call", &TfrmPrinc::SBLigarClick, {"", "", "", "", "5551234"},
         {"SetLigacao(5551234)"}, false, {}},
        {"dial empty field", &TfrmPrinc::SBLigarClick, {}, {}, false, {}},
        {"dial during call", &TfrmPrinc::SBLigarClick, {"300", "", "", "", "5551234"}, {}, false, {}},
        // A ringing call is answered, as Enter answers it.
        {"dial while ringing", &TfrmPrinc::SBLigarClick, {"300", "", "Vendas Chamando", "", "55"},
         {"SetCommand(#)"}, false, {}},
        {"dial while ringing, empty field", &TfrmPrinc::SBLigarClick, {"300", "", "chamando"},
         {"SetCommand(#)"}, false, {}},
        {"dial with a ringing word but no call", &TfrmPrinc::SBLigarClick,
         {"", "", "chamando", "", "5551234"}, {"SetLigacao(5551234)"}, false, {}},
        {"hang up consultation", &TfrmPrinc::SBDesligarClick, {"300", "401"}, {"SetCommand(*3)"},
         false, {}},
        {"hang up call", &TfrmPrinc::SBDesligarClick, {"300"}, {"SetCommand(*0)"}, false, {}},
        {"hang up nothing", &TfrmPrinc::SBDesligarClick, {}, {}, false, {}},
        {"consult", &TfrmPrinc::SBConsultarClick, {"300", "", "", "", "401"},
         {"SetCommand(*2401#)"}, false, {}},
        {"consult empty field", &TfrmPrinc::SBConsultarClick, {"300"}, {}, false, {}},
        {"consult without call", &TfrmPrinc::SBConsultarClick, {"", "", "", "", "401"}, {}, false,
         {}},
        {"consult during consultation", &TfrmPrinc::SBConsultarClick, {"300", "402", "", "", "401"},
         {}, false, {}},
        {"transfer", &TfrmPrinc::SBTransferirClick, {"300", "401"}, {"SetCommand(*4)"}, false, {}},
        {"transfer without consultation", &TfrmPrinc::SBTransferirClick, {"300"}, {}, false, {}},
        {"music on", &TfrmPrinc::SBMusicaClick, {"300"}, {"SetCommand(*29997#)"}, false, {}},
        {"music off", &TfrmPrinc::SBMusicaClick, {"300", "9997"}, {"SetCommand(*3)"}, false, {}},
        {"music during other consultation", &TfrmPrinc::SBMusicaClick, {"300", "401"}, {}, false,
         {}},
        {"music without call", &TfrmPrinc::SBMusicaClick, {}, {}, false, {}},
        {"answering mode", &TfrmPrinc::SBModoAtendimentoClick, {}, {"GetAtendAutomatico()"}, true,
         {}},
        // No pause reason loaded yet: the click asks for them first.
        {"leave pause", &TfrmPrinc::SBPauseClick, {"", "", "", "S"},
         {"ListaPausa()", "PausaAgente(100|200,77,0,-1)"}, true, {}},
        {"pause shows menu only", &TfrmPrinc::SBPauseClick, {"", "", "", "N"}, {"ListaPausa()"},
         false, {"PopupMenu1AtSBPause"}},
        {"pause flag is exact", &TfrmPrinc::SBPauseClick, {"", "", "", "s"}, {"ListaPausa()"},
         false, {"PopupMenu1AtSBPause"}},
        {"call list", &TfrmPrinc::SBLigacoesClick, {}, {}, false, {"ShowListaLig"}},
    };
    // clang-format on
    for (const auto& c : cases) {
        // SCOPED_TRACE labels any failure with the case name.
        SCOPED_TRACE(c.name);
        // Resets the state, the recorded requests and the view actions, so nothing left by one
        // case changes the next. The field itself is overwritten by Prepare.
        state = AgentState{};
        agente.calls.clear();
        view.actions.clear();
        Prepare(c.situation);
        (frm.*c.click)();
        EXPECT_EQ(agente.calls, c.sent);
        EXPECT_EQ(state.AtualizaPendente, c.refresh);
        EXPECT_EQ(view.actions, c.actions);
        // Unlike Enter, no button case changes the number field, even when it dials or consults.
        EXPECT_EQ(view.EditNumeroText(), c.situation.numero) << "buttons leave the field alone";
    }
}

// An empty field during a call must not empty UltimoNumero: the next refresh
// would open the caller's page a second time.
TEST_F(CallControl, DialStoresTheNumberButAnEmptyFieldChangesNothing) {
    // The call is up (bina "300"), so the table's rule sends nothing for this click. The typed
    // number is still stored as UltimoNumero.
    Prepare({"300", "", "", "", "5551234"});
    frm.SBLigarClick();
    EXPECT_EQ(state.UltimoNumero, "5551234");
    // Runs with a call and without one. In both, an empty field must leave the previous
    // UltimoNumero untouched.
    for (const char* bina : {"300", ""}) {
        SCOPED_TRACE(bina);
        Prepare({bina, "", "", "", ""});
        state.UltimoNumero = "11987654321";
        frm.SBLigarClick();
        EXPECT_EQ(state.UltimoNumero, "11987654321");
    }
}

// The recorded call center answers every request with kNoAnswer. The Aviso text names the command
// or the action and does not contain the outcome's detail text.
TEST_F(CallControl, AFailedCommandShowsAShortMessage) {
    Prepare({"300"});
    agente.outcome = {RequestOutcome::Kind::kNoAnswer, "Couldn't connect to server"};
    frm.SBDesligarClick();
    EXPECT_EQ(view.Get("Aviso"), "Comando *0: o servidor não respondeu.");
    frm.SBModoAtendimentoClick();
    EXPECT_EQ(view.Get("Aviso"), "Modo de atendimento: o servidor não respondeu.");
    EXPECT_TRUE(state.AtualizaPendente);  // the window asks the server what happened
}

// Commands wait for nothing: a second click goes out behind the first, in order.
TEST_F(CallControl, ClicksAreNeverDroppedWhileAnswersAreAwaited) {
    // With hold set, the recording call center does not answer, so every click is issued while
    // earlier answers are still pending. The clicks do not change the state either, so each one is
    // judged on the same call "300" with no consultation: *2401#, then *29997#, then *0.
    Prepare({"300", "", "", "", "401"});
    agente.hold = true;
    frm.SBConsultarClick();
    frm.SBMusicaClick();
    frm.SBDesligarClick();
    EXPECT_EQ(agente.calls, (Calls{"SetCommand(*2401#)", "SetCommand(*29997#)", "SetCommand(*0)"}));
    // Pending answers alone never produce a warning.
    EXPECT_FALSE(view.Written("Aviso"));
}

// A menu item sends the queue list, the agent code, 1 and its tag, here 12. Leaving a pause, by
// contrast, sends 0 and -1.
TEST_F(CallControl, PauseMenuItemSendsItsTagAsReason) {
    Prepare({});
    frm.PopupItemClick(12);
    EXPECT_EQ(agente.calls, Calls{"PausaAgente(100|200,77,1,12)"});
    EXPECT_TRUE(state.AtualizaPendente);
    // The time of the refresh request is taken from the fixture's manual clock.
    EXPECT_EQ(state.AtualizaHora, clock.now());
}

// field_after is the number field after Enter, and ultimo_numero is the expected UltimoNumero.
struct EnterCase {
    const char* name;
    Situation situation;
    Calls sent;
    std::string field_after;
    std::string ultimo_numero;
};

// Unlike the dial button, Enter answers a ringing word even with no call up: "ringing, empty
// field" sends # with an empty bina. The match ignores letter case ("FILA CHAMANDO", "chAMando").
// After answering, an existing consultation is still transferred. With ringing and consulta "9997"
// the result is # and *4, while the same music state without ringing sends nothing. Dialling and
// consulting empty the field, but a transfer keeps it. Only a dial records UltimoNumero.
TEST_F(CallControl, EnterRules) {
    // clang-format off
    const EnterCase cases[] = {
        {"empty field, no call", {}, {}, "", ""},
        {"number, no call: dials", {"", "", "", "", "5551234"}, {"SetLigacao(5551234)"}, "",
         "5551234"},
        {"number during call: consults", {"300", "", "", "", "401"}, {"SetCommand(*2401#)"}, "", ""},
        {"empty field during call", {"300"}, {}, "", ""},
        {"consultation: transfers, keeps field", {"300", "401", "", "", "55"}, {"SetCommand(*4)"},
         "55", ""},
        {"music on hold: nothing", {"300", "9997", "", "", "55"}, {}, "55", ""},
        {"ringing, empty field", {"", "", "Chamando", "", ""}, {"SetCommand(#)"}, "", ""},
        {"ringing in capitals, number", {"", "", "FILA CHAMANDO", "", "55"}, {"SetCommand(#)"}, "",
         ""},
        {"ringing during call and consultation",
         {"300", "401", "chAMando", "", "55"},
         {"SetCommand(#)", "SetCommand(*4)"},
         "",
         ""},
        {"ringing during music: step 2 is skipped",
         {"300", "9997", "chamando", "", ""},
         {"SetCommand(#)", "SetCommand(*4)"},
         "",
         ""},
        {"ringing during call: field already emptied", {"300", "", "chamando", "", "401"},
         {"SetCommand(#)"}, "", ""},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state = AgentState{};
        agente.calls.clear();
        Prepare(c.situation);
        frm.EditNumeroKeyPress('\r');
        EXPECT_EQ(agente.calls, c.sent);
        EXPECT_EQ(view.EditNumeroText(), c.field_after);
        EXPECT_EQ(state.UltimoNumero, c.ultimo_numero);
        // No Enter rule asks for a refresh, whatever it sends.
        EXPECT_FALSE(state.AtualizaPendente);
    }
}

// The situation would make Enter answer and transfer. Line feed, digits, Escape and '#' must send
// nothing and leave "55" in the field, so only '\r' counts as Enter.
TEST_F(CallControl, KeysOtherThanEnterAreLeftToTheField) {
    Prepare({"300", "401", "chamando", "", "55"});
    for (char key : {'\n', '5', '\x1b', '#'}) frm.EditNumeroKeyPress(key);
    EXPECT_TRUE(agente.calls.empty());
    EXPECT_EQ(view.EditNumeroText(), "55");
}

// sent is the expected requests after the link, field_after the expected field text, focused
// whether the field is given focus, and aviso the expected warning.
struct LinkCase {
    const char* name;
    Situation situation;  // the field's text before the link
    std::string disca_link;
    Calls sent;
    std::string field_after;
    bool focused;
    std::string aviso;
};

// A link fills the field for Enter or the dial key; DiscaLink "S" dials at
// once, only without a call, under the dial button's rule.
TEST_F(CallControl, ATelephoneLinkFillsTheFieldOrDialsWhenNoCallIsUp) {
    // With PrefixoInternacional "00", "+55 (11) 3333-4444" becomes "00551133334444". The '+'
    // becomes the prefix, and spaces, parentheses and dashes are dropped.
    const std::string link = "tel:+55 (11) 3333-4444";
    const char kInCall[] = "Ligação em curso: o número do link ficou no campo.";
    // clang-format off
    const LinkCase cases[] = {
        {"fills the field", {"", "", "", "", "99"}, "", {}, "00551133334444", true, ""},
        {"during a call too", {"300", "", "", "", ""}, "", {}, "00551133334444", true, ""},
        {"DiscaLink dials", {"", "", "", "", "99"}, "S", {"SetLigacao(00551133334444)"}, "",
         true, ""},
        {"DiscaLink is exact", {}, "s", {}, "00551133334444", true, ""},
        {"DiscaLink during a call", {"300"}, "S", {}, "00551133334444", true, kInCall},
        {"DiscaLink while a call rings", {"300", "", "suporte chamando"}, "S", {},
         "00551133334444", true, kInCall},
        {"DiscaLink during a consultation", {"300", "401"}, "S", {}, "00551133334444", true,
         kInCall},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state = AgentState{};
        // The whole view is rebuilt, not just its actions, because each case checks the Aviso text
        // from empty.
        view = RecordingMainView{};
        Prepare(c.situation);
        state.PrefixoInternacional = "00";
        state.DiscaLink = c.disca_link;
        // StatusApplied can itself send requests, so the recorded requests are cleared only after
        // it.
        frm.StatusApplied();  // the desk knows whether a call is up
        agente.calls.clear();
        frm.OpenPhoneLink(link);
        EXPECT_EQ(agente.calls, c.sent);
        EXPECT_EQ(view.EditNumeroText(), c.field_after);
        // Every accepted link focuses the field exactly once, whether or not it dials.
        EXPECT_EQ(view.actions, (std::vector<std::string>{"FocusEditNumero"}));
        EXPECT_EQ(view.Get("Aviso"), c.aviso);
        // UltimoNumero is set only in the case that actually dials.
        EXPECT_EQ(state.UltimoNumero, c.sent.empty() ? "" : "00551133334444");
    }
}

// A number with letters is refused. The warning quotes the raw link, and the field, focus and
// requests stay untouched.
TEST_F(CallControl, ARefusedLinkOnlySaysWhy) {
    Prepare({"", "", "", "", "5551234"});
    state.DiscaLink = "S";
    frm.StatusApplied();
    agente.calls.clear();
    frm.OpenPhoneLink("tel:1-800-FLOWERS");
    EXPECT_EQ(view.Get("Aviso"), "Link recusado (letras ou sinais no número): tel:1-800-FLOWERS");
    EXPECT_EQ(view.EditNumeroText(), "5551234") << "what the agent typed stays";
    EXPECT_TRUE(view.actions.empty());
    EXPECT_TRUE(agente.calls.empty());
}

// Before the first status the desk cannot know whether a call is up: the
// number waits in the field, and is dialled once the status says no call,
// unless the agent has changed the field meanwhile.
TEST_F(CallControl, DiscaLinkWaitsForTheFirstStatus) {
    // typed is empty when the agent does not touch the field, and sent is the expected requests
    // after the status.
    struct Case {
        const char* name;
        std::string bina;
        std::string typed;  // what the agent puts in the field before the status
        Calls sent;
    };
    const Case cases[] = {
        {"no call", "", "", {"SetLigacao(1133334444)"}},
        {"a call", "300", "", {}},
        {"the agent changed the number", "", "1144445555", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // New state, view and call center give a window that has not yet applied any status.
        // clock, log and boxes come from the fixture.
        AgentState fresh;
        RecordingMainView fresh_view;
        RecordingCallCenter fresh_agente;
        TfrmPrinc first{{fresh, clock, log, fresh_view, boxes, fresh_agente}};
        fresh.DiscaLink = "S";
        // Without a "+" no prefix is added: "11 3333-4444" becomes "1133334444".
        first.OpenPhoneLink("callto:11 3333-4444");
        EXPECT_TRUE(fresh_agente.calls.empty()) << "nothing before the status";
        EXPECT_EQ(fresh_view.EditNumeroText(), "1133334444");
        if (!c.typed.empty()) fresh_view.EditNumero(c.typed);
        fresh.Bina = c.bina;
        first.StatusApplied();
        // A status can also ask for the pause list. That request is removed so that only the dial
        // is compared.
        std::erase(fresh_agente.calls, "ListaPausa()");
        EXPECT_EQ(fresh_agente.calls, c.sent);
        // A second status must not dial again.
        first.StatusApplied();
        std::erase(fresh_agente.calls, "ListaPausa()");
        EXPECT_EQ(fresh_agente.calls, c.sent) << "dialled once at most";
    }
}

// A refresh without answer leaves an old status, which may hide a call.
TEST_F(CallControl, DiscaLinkWaitsWhileTheStatusIsOld) {
    Prepare({});
    state.DiscaLink = "S";
    frm.StatusApplied();
    // A failed refresh marks the last status as old. The link that follows waits rather than
    // dialling on it.
    frm.StatusFailed();
    agente.calls.clear();
    frm.OpenPhoneLink("tel:1133334444");
    EXPECT_TRUE(agente.calls.empty());
    // Only a new status with no call lets the waiting number be dialled.
    frm.StatusApplied();
    std::erase(agente.calls, "ListaPausa()");
    EXPECT_EQ(agente.calls, Calls{"SetLigacao(1133334444)"});
}

}  // namespace
}  // namespace daduzo
