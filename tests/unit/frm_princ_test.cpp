// The main window's preparation, first showing, pause-reason loading, the
// login button and what the lower layers tell it.
#include "ui/frm_princ.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/errors.h"
#include "support/manual_event_loop.h"
#include "support/recording_windows.h"

namespace daduzo {
namespace {

using testing::RecordingCallCenter;
using testing::RecordingMainView;
using testing::RecordingMessageBoxes;
using Calls = std::vector<std::string>;

class FrmPrinc : public ::testing::Test {
  protected:
    // Stands in for a successful ListaPausa: fills the state and the menu.
    void ServerHasPauses() {
        agente.outcome = RequestOutcome::Done();
        agente.on_pausas = [this] { state.Pausas = {{"3", "Almoço"}, {"7", "Banheiro"}}; };
        agente.pausa_menu = {{"Almoço", 3}, {"Banheiro", 7}};
    }
    void ServerFails() {
        agente.outcome = {RequestOutcome::Kind::kNoAnswer, "Couldn't connect to server"};
        agente.on_pausas = nullptr;
        agente.pausa_menu.clear();
    }
    void AmiUp() { frm.AmiChanged({AmiHealth::State::kUp, "", clock.now()}); }

    ManualClock clock;
    AgentState state;
    ActivityLog log{state, clock};
    RecordingMainView view;
    RecordingMessageBoxes boxes;
    RecordingCallCenter agente;
    TfrmPrinc frm{{state, clock, log, view, boxes, agente}};
};

TEST_F(FrmPrinc, FormCreatePreparesTheWindowFromTheSettings) {
    frm.FormCreate([this] {
        state.Versao = "Daduzo 2.0.1";
        state.Ramal = "2001";
    });
    EXPECT_EQ(view.Get("Caption"), "Daduzo 2.0.1");
    EXPECT_EQ(view.Get("LRamal"), "Ramal: 2001");
    for (const char* e :
         {"LNumero", "LNumeroTime", "LNumeroSecund", "LNumeroSecundTime", "LFila", "EditNumero"}) {
        EXPECT_TRUE(view.Written(e)) << e;
        EXPECT_EQ(view.Get(e), "") << e;
    }
    EXPECT_FALSE(view.Written("LogMode"));
    EXPECT_FALSE(view.Written("IPausa")) << "the pause image stays hidden as designed";
}

TEST_F(FrmPrinc, FormCreateEmptyVersionEmptiesTheCaptionAndLogModeResizes) {
    frm.FormCreate([this] { state.ModoLog = true; });
    EXPECT_TRUE(view.Written("Caption"));
    EXPECT_EQ(view.Get("Caption"), "");
    EXPECT_EQ(view.Get("LogMode"), "on");
}

TEST_F(FrmPrinc, FormCreateSetsTheLogFilesCapFromLimiteLog) {
    const struct {
        const char* setting;
        std::uint64_t cap;
    } cases[] = {
        {"64", 64u << 20}, {"", ActivityLog::kDefaultCap}, {"muito", ActivityLog::kDefaultCap}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        frm.FormCreate([&] { state.LimiteLog = c.setting; });
        EXPECT_EQ(log.Cap(), c.cap);
    }
}

TEST_F(FrmPrinc, FormCreateWithUnreadableConfigLeavesTheDesignedWindow) {
    EXPECT_THROW(frm.FormCreate([] { throw FileError("Cannot open file \"/x/config.ini\". No"); }),
                 FileError);
    EXPECT_TRUE(view.writes.empty());
}

TEST_F(FrmPrinc, FormShowSetsTheStyleThenStartsTheConnection) {
    state.OnTop = "S";
    int connects = 0;
    frm.FormShow([&] { ++connects; });
    EXPECT_EQ(view.actions, std::vector<std::string>{"StayOnTop(on)"});
    EXPECT_EQ(connects, 1);
    EXPECT_TRUE(agente.calls.empty());  // nothing asked before the server is there
}

TEST_F(FrmPrinc, StayOnTopOnlyForExactlyS) {
    for (const char* on_top : {"", "s", "S ", "N"}) {
        view.actions.clear();
        state.OnTop = on_top;
        frm.FormShow([] {});
        EXPECT_EQ(view.actions, std::vector<std::string>{"StayOnTop(off)"}) << on_top;
    }
}

TEST_F(FrmPrinc, PauseReasonsLoadWhenTheLinkComesUpAndOnlyOnce) {
    ServerHasPauses();
    AmiUp();
    AmiUp();
    frm.StatusApplied();
    EXPECT_EQ(agente.calls, Calls{"ListaPausa()"});
    EXPECT_EQ(view.menu,
              (std::vector<std::pair<std::string, int>>{{"Almoço", 3}, {"Banheiro", 7}}));
    EXPECT_TRUE(frm.PausasCarregadas());
}

// One failure must not leave the pause menu empty all day: while no reason is
// stored they are asked for again after each refresh and at a click on pause.
TEST_F(FrmPrinc, PauseReasonsAreAskedAgainUntilTheyLoad) {
    ServerFails();
    AmiUp();
    EXPECT_FALSE(frm.PausasCarregadas());
    frm.StatusApplied();
    EXPECT_EQ(agente.calls, (Calls{"ListaPausa()", "ListaPausa()"}));
    ServerHasPauses();
    frm.SBPauseClick();
    EXPECT_TRUE(frm.PausasCarregadas());
    EXPECT_EQ(view.menu.size(), 2u);
    EXPECT_EQ(view.actions, std::vector<std::string>{"PopupMenu1AtSBPause"});
    frm.StatusApplied();
    EXPECT_EQ(agente.calls.size(), 3u);
}

TEST_F(FrmPrinc, PauseReasonsAreNotAskedTwiceAtOnce) {
    agente.hold = true;
    ServerHasPauses();
    AmiUp();
    frm.StatusApplied();
    frm.SBPauseClick();
    EXPECT_EQ(agente.calls, Calls{"ListaPausa()"});
    agente.Complete();
    EXPECT_EQ(view.menu.size(), 2u);
}

// A list that failed half way has already put entries in the menu; loading it
// again would show them twice.
TEST_F(FrmPrinc, PauseQueryThatStoredSomeIsNotRepeated) {
    agente.outcome = {RequestOutcome::Kind::kBadAnswer, "cxListaPausa.php: o elemento 2"};
    agente.on_pausas = [this] { state.Pausas = {{"3", "Almoço"}, {"", ""}}; };
    agente.pausa_menu = {{"Almoço", 3}};
    AmiUp();
    frm.StatusApplied();
    EXPECT_EQ(agente.calls, Calls{"ListaPausa()"});
    EXPECT_EQ(view.menu.size(), 1u);
}

TEST_F(FrmPrinc, WhatTheLinkAndTheRefreshesShow) {
    frm.AmiChanged({AmiHealth::State::kDown, "Connection refused", clock.now()});
    EXPECT_EQ(view.Get("LNumero"), "Falha Conexão");
    EXPECT_EQ(view.Get("LNumeroSecund"), "Reconectando...");
    EXPECT_EQ(view.Get("LNumeroTime"), "");
    frm.AmiChanged({AmiHealth::State::kRefused, "Authentication failed", clock.now()});
    EXPECT_EQ(view.Get("LNumero"), "Login recusado");
    EXPECT_EQ(view.Get("LNumeroSecund"), "Authentication failed");

    state.Bina = "11987654321";
    state.BinaFila = "Vendas";
    state.StatusLogin = "Logado";
    state.NomeAgente = "Ana";
    state.EmPausa = "S";
    state.TipoAtendimento = "1";
    frm.StatusApplied();
    EXPECT_EQ(view.Get("LNumero"), "11987654321");
    EXPECT_EQ(view.Get("LNumeroSecund"), "Vendas");
    EXPECT_EQ(view.Get("LStatus"), "Status: Logado");
    EXPECT_EQ(view.Get("LAgente"), "Agente: Ana");
    EXPECT_EQ(view.Get("IPausa"), "visible");
    EXPECT_EQ(view.Get("SBModoAtendimento"), "A");
    EXPECT_EQ(view.Get("Ringing"), "off");
    state.BinaFila = "Vendas CHAMANDO";
    frm.StatusApplied();
    EXPECT_EQ(view.Get("Ringing"), "on");
    frm.AmiChanged({AmiHealth::State::kDown, "", clock.now()});
    EXPECT_EQ(view.Get("Ringing"), "off") << "a dead link shows no ringing call";

    frm.PendenciaApplied("vendas(2)");
    EXPECT_EQ(view.Get("LFila"), "Filas: vendas(2)");
    frm.PendenciaApplied("");
    EXPECT_EQ(view.Get("LFila"), "");
    frm.CallClockShown("01:05");
    frm.PauseClockShown("Almoço - 00:10");
    EXPECT_EQ(view.Get("LNumeroTime"), "01:05");
    EXPECT_EQ(view.Get("LNumeroSecundTime"), "Almoço - 00:10");
    frm.NumeroEscolhido("5551234");
    EXPECT_EQ(view.EditNumeroText(), "5551234");
}

// The mode button claims a mode only once the server named one, and its hint
// says what a click will do.
TEST_F(FrmPrinc, TheModeButtonAndItsHint) {
    frm.FormCreate([] {});
    EXPECT_EQ(view.Get("SBModoAtendimento"), "?");
    const struct {
        const char* tipo;
        const char* caption;
        const char* hint;
    } cases[] = {
        {"1", "A", "Muda para atendimento Manual"},
        {"0", "M", "Muda para atendimento Automático"},
        {" 1", "M", "Muda para atendimento Automático"},
        {"", "?", "Muda o modo de atendimento; o atual ainda não é conhecido"},
    };
    for (const auto& c : cases) {
        state.TipoAtendimento = c.tipo;
        frm.StatusApplied();
        EXPECT_EQ(view.Get("SBModoAtendimento"), c.caption) << c.tipo;
        EXPECT_EQ(view.Get("SBModoAtendimentoHint"), c.hint) << c.tipo;
    }
}

// While a call rings the dial button's hint says it answers; a link that
// goes down shows no ringing call.
TEST_F(FrmPrinc, TheDialButtonsHintFollowsTheRinging) {
    frm.FormCreate([] {});
    EXPECT_EQ(view.Get("SBLigarHint"), "Origina ligação.");
    state.Bina = "11988887777";
    state.BinaFila = "suporte chamando";
    frm.StatusApplied();
    EXPECT_EQ(view.Get("SBLigarHint"), "Atende a ligação.");
    frm.AmiChanged({AmiHealth::State::kDown, "", clock.now()});
    EXPECT_EQ(view.Get("SBLigarHint"), "Origina ligação.");
}

// A refresh without an answer redraws nothing and marks what is shown as
// old, once; the next answer makes it current again.
TEST_F(FrmPrinc, AFailedRefreshMarksTheStatusStale) {
    frm.FormCreate([] {});
    state.StatusLogin = "Logado";
    frm.StatusApplied();
    EXPECT_FALSE(view.Written("StatusStale"));
    const auto writes = view.writes.size();
    frm.StatusFailed();
    frm.StatusFailed();
    EXPECT_EQ(view.writes.size(), writes + 1);
    EXPECT_EQ(view.Get("StatusStale"), "on");
    frm.StatusApplied();
    EXPECT_EQ(view.Get("StatusStale"), "off");
}

// The indicators follow each link the moment its state changes; a web
// answer that changes nothing writes nothing.
TEST_F(FrmPrinc, TheConnectionIndicatorsFollowBothLinks) {
    frm.FormCreate([] {});
    EXPECT_EQ(view.Get("AmiIndicator"), "AMI waiting|AMI: conectando.");
    EXPECT_EQ(view.Get("WebIndicator"), "Web waiting|Serviço web: nenhuma resposta ainda.");

    const std::string at = FormatSince(clock.now());
    frm.AmiChanged({AmiHealth::State::kRefused, "Login Already In Use", clock.now()});
    EXPECT_EQ(view.Get("AmiIndicator").substr(0, 12), "AMI refused|");
    clock.advance(std::chrono::seconds(70));
    const std::string up_at = FormatSince(clock.now());
    frm.AmiChanged({AmiHealth::State::kUp, "", clock.now()});
    EXPECT_EQ(view.Get("AmiIndicator"), "AMI ok|AMI: conectado desde " + up_at +
                                            ".\nÚltimo erro (" + at + "): Login Already In Use");
    frm.AmiChanged({AmiHealth::State::kDown, "Connection closed by the server", clock.now()});
    EXPECT_EQ(view.Get("AmiIndicator").substr(0, 13), "AMI retrying|");

    frm.WebAnswered(true, "");
    EXPECT_EQ(view.Get("WebIndicator"), "Web ok|Serviço web: respondendo desde " + up_at + ".");
    const auto writes = view.writes.size();
    clock.advance(std::chrono::seconds(5));
    frm.WebAnswered(true, "");
    EXPECT_EQ(view.writes.size(), writes);
    frm.WebAnswered(false, "Timeout was reached");
    const std::string failed_at = FormatSince(clock.now());
    EXPECT_EQ(view.Get("WebIndicator"), "Web failing|Serviço web: falhando desde " + failed_at +
                                            ".\nÚltimo erro (" + failed_at +
                                            "): Timeout was reached");
    frm.WebAnswered(true, "");
    EXPECT_EQ(view.Get("WebIndicator").substr(0, 7), "Web ok|");
    EXPECT_NE(view.Get("WebIndicator").find("Timeout was reached"), std::string::npos);
}

// Closing while logged into the queues: "Sim" logs off and closes once the
// answer is in (failed or not), "Não" closes, "Cancelar" stays.
TEST_F(FrmPrinc, ClosingWhileLoggedInAsksAboutTheLogOff) {
    using Answer = MessageBoxes::Answer;
    const std::string question =
        "question3:Atenção:Você está logado nas filas.\r\nDeseja fazer o logoff antes de sair?";
    struct Case {
        const char* name;
        std::string status;
        Answer answer;
        bool closes_at_once;
        Calls sent;
        std::vector<std::string> shown;
    } cases[] = {
        {"not logged in", "Deslogado", Answer::kYes, true, {}, {}},
        {"before the first refresh", "", Answer::kYes, true, {}, {}},
        {"no", "Logado", Answer::kNo, true, {}, {question}},
        {"cancel", "Logado", Answer::kCancel, false, {}, {question}},
        {"yes", "Logado", Answer::kYes, false, {"LogOffAgente(77)"}, {question}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TfrmPrinc fresh{{state, clock, log, view, boxes, agente}};
        state.StatusLogin = c.status;
        state.CodAgente = "77";
        boxes.answer3 = c.answer;
        boxes.shown.clear();
        agente.calls.clear();
        view.actions.clear();
        agente.hold = true;
        EXPECT_EQ(fresh.FormCloseQuery(), c.closes_at_once);
        EXPECT_EQ(boxes.shown, c.shown);
        EXPECT_EQ(agente.calls, c.sent);
        EXPECT_TRUE(view.actions.empty());
        if (c.sent.empty()) continue;

        // Asked again while the answer is awaited: no second question.
        EXPECT_FALSE(fresh.FormCloseQuery());
        EXPECT_EQ(boxes.shown.size(), 1u);
        agente.Complete({RequestOutcome::Kind::kNoAnswer, "Couldn't connect to server"});
        EXPECT_EQ(view.actions, std::vector<std::string>{"Close"});
        EXPECT_TRUE(fresh.FormCloseQuery());
        EXPECT_EQ(boxes.shown.size(), 1u);
    }
}

// A view keeps at most its last 20,000 lines and says that older ones left.
TEST_F(FrmPrinc, LogViewsKeepTheirLastLinesAndSaySo) {
    const std::size_t total = kLogViewLines + 2500;
    for (std::size_t i = 0; i < total; ++i) frm.OnLogLine("L" + std::to_string(i));
    ASSERT_LE(view.memo1.size(), kLogViewLines + 1);
    EXPECT_EQ(view.memo1[0],
              "--- 3000 linhas mais antigas foram retiradas desta vista (o botão SalvaLog grava "
              "todas) ---");
    EXPECT_EQ(view.memo1[1], "L3000");
    EXPECT_EQ(view.memo1.back(), "L" + std::to_string(total - 1));
    EXPECT_EQ(view.memo1.size(), total - 3000 + 1);

    for (std::size_t i = 0; i <= kLogViewLines; ++i) frm.OnTraceLine("#### Atualiza Tela ####");
    EXPECT_EQ(view.memo2.size(), kLogViewLines - 1000 + 2);
    EXPECT_EQ(view.memo2[0], "--- 1000 linhas mais antigas foram retiradas desta vista ---");
}

struct LoginCase {
    const char* name;
    std::string status;
    bool answer_yes;
    std::vector<std::string> shown;
    Calls sent;
    bool refresh;
    std::vector<std::string> actions;
};

TEST_F(FrmPrinc, LoginButton) {
    const std::string question =
        "question:Atenção:Ao deslogar a ligação atual será interrompida.\r\nDeseja Continuar?";
    // clang-format off
    const LoginCase cases[] = {
        {"logged in, yes", "Logado", true, {question}, {"LogOffAgente(77)"}, true, {"ShowLogin"}},
        {"logged in, no", "Logado", false, {question}, {}, false, {}},
        {"before first refresh", "", true, {}, {}, false, {"ShowLogin"}},
        {"logged off", "Deslogado", true, {}, {}, false, {"ShowLogin"}},
        {"status is exact", "logado", true, {}, {}, false, {"ShowLogin"}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state = AgentState{};
        state.CodAgente = "77";
        state.StatusLogin = c.status;
        boxes.shown.clear();
        boxes.answer_yes = c.answer_yes;
        agente.calls.clear();
        view.actions.clear();
        frm.SBLoginClick();
        EXPECT_EQ(boxes.shown, c.shown);
        EXPECT_EQ(agente.calls, c.sent);
        EXPECT_EQ(state.AtualizaPendente, c.refresh);
        EXPECT_EQ(view.actions, c.actions);
    }
}

TEST_F(FrmPrinc, SaveButtonWritesDaduzoLogInTheWorkingDirectory) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("daduzo_save_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    state.ModoLog = true;
    log.GravaLog("AMI:", "linha");
    frm.Button11Click();
    std::filesystem::current_path(old);
    std::ifstream in(dir / "Daduzo.log", std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(in)), {});
    std::filesystem::remove_all(dir);
    EXPECT_EQ(saved.substr(0, 12), "AMI: linha\r\n");
    EXPECT_EQ(boxes.shown, std::vector<std::string>{"message:Log salvo em " +
                                                    (dir / "Daduzo.log").string() + ": 2 linhas."});
}

}  // namespace
}  // namespace daduzo
