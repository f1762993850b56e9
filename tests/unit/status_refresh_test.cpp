/*
 * Tests a full status refresh. GetAtendInfo sends the extension to the status script through
 * FakeTransport, and Settle lets the answer come back and be parsed. The resulting state is then
 * passed on to the TfrmPrinc presenter, whose writes RecordingMainView records. The fixture's
 * constructor links the presenter to the harness's event forwarding. Answer sets the text the next
 * request receives; with no answer set, the request fails.
 */
#include <gtest/gtest.h>

#include "support/agente_harness.h"
#include "support/fake_transport.h"
#include "support/recording_windows.h"
#include "ui/frm_princ.h"

namespace daduzo {
namespace {

using testing::AgenteHarness;
using testing::FakeTransport;

class StatusRefreshTest : public ::testing::Test {
  protected:
    void Answer(const std::string& text) { transport.answers["cxGetAtendInfo.php"] = text; }
    // Forwarding the harness events to the presenter is what lets a refresh reach the recorded
    // view.
    StatusRefreshTest() { h.events.forward = &presenter; }
    void Refresh() {
        h.status.GetAtendInfo(h.state.Ramal);
        h.Settle();
    }
    std::string View(const char* element) const { return view.Get(element); }

    FakeTransport transport;
    AgenteHarness h{transport};
    // What the window shows comes from its presenter, told by the refresh.
    testing::RecordingMainView view;
    testing::RecordingCallCenter center;
    // The presenter is built from the harness's own state, clock, log and boxes, so it reads the
    // same AgentState the refresh writes.
    TfrmPrinc presenter{{h.state, h.loop.clock(), h.log, view, h.boxes, center}};
};

// The request goes to the status script's fixed address, with ramal as its only query parameter,
// taken from the state's extension 2001.
TEST_F(StatusRefreshTest, AsksForTheExtension) {
    Refresh();
    ASSERT_EQ(transport.requests.size(), 1u);
    EXPECT_EQ(transport.requests[0].address,
              "http://srv/phpagi20/zerovEvivEderu/cxGetAtendInfo.php");
    ASSERT_EQ(transport.requests[0].query.size(), 1u);
    EXPECT_EQ(transport.requests[0].query[0].name, "ramal");
    EXPECT_EQ(transport.requests[0].query[0].value, "2001");
}

// With the link down, no request is sent and nothing else happens: no view writes, no page, a
// stopped queue timer and an untouched UltimoNumero. This holds even though the state has a
// number, a DAC and a web template that would otherwise open a page.
TEST_F(StatusRefreshTest, LinkDownDoesNothingAtAll) {
    h.link.up = false;
    h.state.Web = "http://crm/?n=%bina%";
    h.state.Bina = "11987654321";
    h.state.BinaDac = "1";
    Answer("login!Logado\n");
    Refresh();
    EXPECT_TRUE(transport.requests.empty());
    EXPECT_TRUE(view.writes.empty());
    EXPECT_TRUE(h.opener.opened.empty());
    EXPECT_FALSE(h.timer_fila->running());
    EXPECT_EQ(h.state.UltimoNumero, "");
}

// One answer sets the labels, shows the pause icon and maps tipo_atendimento 1 to mode A. It also
// starts the queue timer and turns on both the call clock and the pause clock.
TEST_F(StatusRefreshTest, RedrawsTheWindow) {
    Answer(
        "login!Logado\r\nmembername!Maria Silva!Agent/1001\r\npausa!S!3!61\r\n"
        "tipo_atendimento!1\r\nbina!11987654321!Vendas\r\nbinatime!12\r\nconsulta!\r\n");
    Refresh();
    EXPECT_EQ(View("LNumero"), "11987654321");
    EXPECT_EQ(View("LStatus"), "Status: Logado");
    EXPECT_EQ(View("LAgente"), "Agente: Maria Silva");
    EXPECT_EQ(View("IPausa"), "visible");
    EXPECT_EQ(View("SBModoAtendimento"), "A");
    EXPECT_EQ(View("LNumeroSecund"), "Vendas");
    EXPECT_TRUE(h.timer_fila->running());
    EXPECT_TRUE(h.state.ContaAtend);
    EXPECT_TRUE(h.state.ContaPausa);
}

// The second line shows the queue unless a consultation is on: 9997 shows the music text, and any
// other value shows as "C: " followed by it. Mode is A for 1, M for 0 and ? for empty; the last
// row, with consulta 99970 and tipo " 1", gives M. All rows share one fixture, so each is another
// refresh of the same state.
TEST_F(StatusRefreshTest, SecondLineAndAnsweringMode) {
    struct Case {
        const char* consulta;
        const char* tipo;
        const char* secund;
        const char* modo;
    } cases[] = {
        {"", "1", "Vendas", "A"},
        {"9997", "0", "Em música", "M"},
        {"2005", "", "C: 2005", "?"},
        {"99970", " 1", "C: 99970", "M"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.consulta);
        Answer(std::string("bina!123!Vendas\nconsulta!") + c.consulta + "\ntipo_atendimento!" +
               c.tipo + "\n");
        Refresh();
        EXPECT_EQ(View("LNumeroSecund"), c.secund);
        EXPECT_EQ(View("SBModoAtendimento"), c.modo);
    }
}

// Deslogado empties every pause field, even though the pausa line came earlier in the same answer.
// It also hides the pause icon and leaves ContaPausa off.
TEST_F(StatusRefreshTest, LoggedOutClearsThePauseEvenFromTheSameAnswer) {
    h.state.ContaPausa = false;
    Answer("pausa!S!3!61\nlogin!Deslogado\n");
    Refresh();
    EXPECT_EQ(h.state.EmPausa, "");
    EXPECT_EQ(h.state.PausaMotivo, "");
    EXPECT_EQ(h.state.PausaTempo, "");
    EXPECT_EQ(View("IPausa"), "hidden");
    EXPECT_FALSE(h.state.ContaPausa);
}

TEST_F(StatusRefreshTest, AnswerWithoutLoginKeepsTheStatus) {
    h.state.StatusLogin = "Logado";
    Answer("bina!!\n");
    Refresh();
    EXPECT_EQ(View("LStatus"), "Status: Logado");
}

// No answer: the state and the window keep the last values, marked as old,
// and no page opens; the queue timer still starts.
TEST_F(StatusRefreshTest, FailedRequestKeepsWhatIsShown) {
    // A first successful refresh fills the state and the view. The failed one after it must add
    // exactly one write, the stale marker, and must open no page even though UltimoNumero now
    // differs from the shown number.
    Answer("login!Logado\nmembername!Ana!Agent/77\nbina!11987654321!Vendas\nbinadac!1\n");
    h.state.Web = "http://crm/?n=%bina%";
    h.state.UltimoNumero = "11987654321";  // its page is open already
    Refresh();
    h.state.ContaAtend = false;
    h.state.UltimoNumero = "5551234";  // dialled since
    transport.answers.clear();         // no answer configured: a failure
    const auto writes = view.writes.size();
    Refresh();
    EXPECT_EQ(view.writes.size(), writes + 1);
    EXPECT_EQ(View("StatusStale"), "on");
    EXPECT_EQ(View("LNumero"), "11987654321");
    EXPECT_EQ(View("LAgente"), "Agente: Ana");
    EXPECT_EQ(h.state.StatusLogin, "Logado");
    EXPECT_TRUE(h.opener.opened.empty());
    EXPECT_TRUE(h.timer_fila->running());
}

// Even when the very first refresh fails, the queue timer starts and the stale marker is shown.
TEST_F(StatusRefreshTest, AFailureFirstStillStartsTheQueueTimer) {
    Refresh();
    EXPECT_TRUE(h.timer_fila->running());
    EXPECT_EQ(View("StatusStale"), "on");
}

// An empty binatime and a pause of N do not switch the clocks off.
TEST_F(StatusRefreshTest, ClockFlagsAreOnlyEverSet) {
    h.state.ContaAtend = true;
    h.state.ContaPausa = true;
    Answer("binatime!\npausa!N!!\n");
    Refresh();
    EXPECT_TRUE(h.state.ContaAtend);
    EXPECT_TRUE(h.state.ContaPausa);
}

// The first refresh starts the queue timer. A later refresh, both while its answer is pending and
// after it settles, must not restart the period, so 5 s after the first refresh exactly one tick
// has been counted.
TEST_F(StatusRefreshTest, TimerFilaStartsOnceAndKeepsItsRhythm) {
    Refresh();
    h.loop.advance(std::chrono::milliseconds(3000));
    h.status.GetAtendInfo(h.state.Ramal);  // must not restart the period
    EXPECT_TRUE(h.status.AtendInfoPending());
    h.Settle();
    EXPECT_FALSE(h.status.AtendInfoPending());
    h.loop.advance(std::chrono::milliseconds(2000));
    EXPECT_EQ(h.fila_ticks, 1);
}

// An unparsable binatime neither throws nor shows a message box. BinaTempo keeps 40, and the rest
// of the answer is applied.
TEST_F(StatusRefreshTest, BadBinaTimeIsIgnoredAndTheRestApplied) {
    h.state.BinaTempo = "40";
    Answer("binatime!4x\r\nlogin!Logado\r\nbina!11987654321!Vendas\r\n");
    EXPECT_NO_THROW(Refresh());
    EXPECT_EQ(h.state.BinaTempo, "40");
    EXPECT_EQ(View("LStatus"), "Status: Logado");
    EXPECT_EQ(View("LNumero"), "11987654321");
    EXPECT_TRUE(h.boxes.shown.empty());
}

}  // namespace
}  // namespace daduzo
