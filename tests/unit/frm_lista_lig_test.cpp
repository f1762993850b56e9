// The call list window: drawing the recent calls and picking a number.
#include "ui/frm_lista_lig.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/manual_event_loop.h"
#include "support/recording_windows.h"

namespace daduzo {
namespace {

using testing::RecordingCallCenter;
using testing::RecordingCallListView;
using testing::RecordingMainView;
using Row = std::vector<std::string>;

// Builds a call whose hour is "10:0" followed by i and whose number is "55119" followed by i. For
// example, Call(999) gives the number "55119999".
Ligacao Call(int i, std::string fila = "Vendas") {
    const std::string n = std::to_string(i);
    return {"10:0" + n, "x", "y", std::move(fila), "55119" + n};
}

class FrmListaLig : public ::testing::Test {
  protected:
    void ServerAnswers(std::vector<Ligacao> calls) {
        // The fake runs on_lista when it answers ListaAtendRamal, writing state.Ligacoes as the
        // real query would.
        agente.on_lista = [this, calls] { state.Ligacoes = calls; };
    }
    void ServerFails() {
        // With no hook, nothing is written to Ligacoes and the query ends with a bad-answer
        // outcome.
        agente.on_lista = nullptr;
        agente.outcome = {RequestOutcome::Kind::kBadAnswer, "not a JSON array"};
    }

    ManualClock clock;
    AgentState state;
    ActivityLog log{state, clock};
    RecordingCallListView grid;
    RecordingMainView principal;
    RecordingCallCenter agente;
    std::vector<std::string> avisos;
    // The form gets two callbacks: one writes a picked number into the main view's EditNumero, and
    // the other collects warnings in avisos.
    TfrmListaLig frm{{state, grid, agente, log,
                      [this](const std::string& n) { principal.EditNumero(n); },
                      [this](const std::string& t) { avisos.push_back(t); }}};
};

TEST_F(FrmListaLig, ShowsHeaderAndOneRowPerCall) {
    state.Ramal = "2001";
    // A queue of exactly "Dial" is shown as "NoDAC", while lowercase "dial" is kept as it is.
    ServerAnswers({Call(1), Call(2, "Dial"), Call(3, "dial")});
    frm.FormShow();
    EXPECT_EQ(agente.calls, std::vector<std::string>{"ListaAtendRamal(2001)"});
    EXPECT_EQ(grid.Row(0), (Row{"Hora", "Fila", "Numero"}));
    EXPECT_EQ(grid.Row(1), (Row{"10:01", "Vendas", "551191"}));
    EXPECT_EQ(grid.Row(2), (Row{"10:02", "NoDAC", "551192"}));
    EXPECT_EQ(grid.Row(3), (Row{"10:03", "dial", "551193"}));
    EXPECT_EQ(grid.Rows(), 4);
}

TEST_F(FrmListaLig, OpensAtOnceAndFillsWhenTheAnswerArrives) {
    ServerAnswers({Call(1)});
    agente.hold = true;
    // The header is drawn before the held answer arrives, and the rows appear only when Complete
    // delivers it.
    frm.FormShow();
    EXPECT_EQ(grid.Row(0), (Row{"Hora", "Fila", "Numero"}));
    EXPECT_EQ(grid.Rows(), 1);
    agente.Complete();
    EXPECT_EQ(grid.Row(1), (Row{"10:01", "Vendas", "551191"}));
}

// Every call gets a row, past the fifteen the grid once had, and can be picked.
TEST_F(FrmListaLig, ShowsEveryCall) {
    std::vector<Ligacao> calls;
    for (int i = 0; i < 1000; ++i) calls.push_back(Call(i, "Dial"));
    ServerAnswers(calls);
    frm.FormShow();
    EXPECT_EQ(frm.LinhasMostradas(), 1000);
    EXPECT_EQ(grid.Rows(), 1001);
    // The "Dial" to "NoDAC" renaming is written back into state.Ligacoes, not only onto the
    // screen.
    for (const Ligacao& lig : state.Ligacoes) EXPECT_EQ(lig[3], "NoDAC");
    EXPECT_EQ(grid.Row(1000)[2], "55119999");
    // Row 1000 holds the last call, i = 999, because row 0 is the header.
    grid.row = 1000;
    frm.StringGrid1DblClick();
    EXPECT_EQ(principal.EditNumeroText(), "55119999");
}

TEST_F(FrmListaLig, AShorterListLeavesNoRowOfTheEarlierOne) {
    ServerAnswers({Call(1), Call(2), Call(3), Call(4)});
    frm.FormShow();
    ServerAnswers({Call(7)});
    frm.FormShow();
    EXPECT_EQ(grid.Row(1)[2], "551197");
    // The grid's row count follows the new list, so no fourth row from the earlier list remains.
    EXPECT_EQ(grid.Rows(), 2);
}

TEST_F(FrmListaLig, FailedQueryShowsHeaderAndNoRows) {
    ServerAnswers({Call(1), Call(2)});
    frm.FormShow();
    ServerFails();
    frm.FormShow();
    EXPECT_EQ(grid.Row(0), (Row{"Hora", "Fila", "Numero"}));
    EXPECT_EQ(grid.Rows(), 1);
    // The older list is still in Ligacoes, but it is not on screen: no pick.
    grid.row = 1;
    frm.StringGrid1DblClick();
    EXPECT_FALSE(principal.Written("EditNumero"));
    EXPECT_EQ(grid.closed, 0);
    // A failed query reports itself through the warning callback with a fixed text.
    EXPECT_EQ(avisos, std::vector<std::string>{"Lista de ligações: o servidor não respondeu."});
}

TEST_F(FrmListaLig, DoubleClickCopiesTheNumberUnfilteredAndCloses) {
    ServerAnswers({Call(1), {"10:05", "", "", "Suporte", "+55 (11) 9-1234"}});
    frm.FormShow();
    grid.row = 2;
    frm.StringGrid1DblClick();
    EXPECT_EQ(principal.EditNumeroText(), "+55 (11) 9-1234");
    EXPECT_EQ(grid.closed, 1);
    // The number is copied exactly as stored, with no filtering, and the window closes once.
    EXPECT_EQ(agente.calls.size(), 1u) << "picking a number sends nothing";
}

TEST_F(FrmListaLig, DoubleClickOnARowWithoutACallDoesNothing) {
    // Row 0 is the header, row 3 is past the two calls, and row 15 is far beyond the list; none of
    // them picks a number.
    for (int row : {0, 3, 15}) {
        SCOPED_TRACE(row);
        ServerAnswers({Call(1), Call(2)});
        frm.FormShow();
        grid.row = row;
        frm.StringGrid1DblClick();
        EXPECT_FALSE(principal.Written("EditNumero"));
        EXPECT_EQ(grid.closed, 0);
    }
    ServerAnswers({});
    frm.FormShow();
    grid.row = 1;
    frm.StringGrid1DblClick();
    EXPECT_FALSE(principal.Written("EditNumero"));
}

}  // namespace
}  // namespace daduzo
