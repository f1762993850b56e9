// The main window's preparation, first showing, pause-reason loading and the
// login button.
#include "ui/frm_princ.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ami/telnet_ami.h"
#include "core/errors.h"
#include "core/manual_event_loop.h"
#include "support/recording_windows.h"

namespace daduzo {
namespace {

using testing::RecordingCallCenter;
using testing::RecordingMainView;
using testing::RecordingMainWindowView;
using testing::RecordingMessageBoxes;
using Calls = std::vector<std::string>;

class FrmPrinc : public ::testing::Test {
  protected:
    // Stands in for a successful ListaPausa: fills the state and the menu.
    void ServerHasPauses() {
        agente.on_pausas = [this] {
            state.Pausas = {{"3", "Almoço"}, {"7", "Banheiro"}};
            for (const auto& p : state.Pausas) view.PopupMenu1Add(p.descricao, std::stoi(p.id));
        };
    }
    static void Fails() { throw AmiError("Connection refused"); }
    static void Connects() {}

    ManualClock clock;
    AgentState state;
    ActivityLog log{state, clock};
    RecordingMainView view;
    RecordingMainWindowView window;
    RecordingMessageBoxes boxes;
    RecordingCallCenter agente;
    TfrmPrinc frm{{state, clock, log, view, window, boxes, agente}};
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

TEST_F(FrmPrinc, FormCreateWithUnreadableConfigLeavesTheDesignedWindow) {
    EXPECT_THROW(frm.FormCreate([] { throw FileError("Cannot open file \"/x/config.ini\". No"); }),
                 FileError);
    EXPECT_TRUE(view.writes.empty());
}

TEST_F(FrmPrinc, FormShowConnectsThenRequestsRefreshAndLoadsPauses) {
    state.OnTop = "S";
    ServerHasPauses();
    frm.FormShow(Connects);
    EXPECT_EQ(window.actions, std::vector<std::string>{"StayOnTop(on)"});
    EXPECT_TRUE(state.AtualizaPendente);
    EXPECT_EQ(state.AtualizaHora, clock.now());
    EXPECT_EQ(agente.calls, Calls{"ListaPausa()"});
    EXPECT_EQ(view.menu.size(), 2u);
    EXPECT_TRUE(frm.PausasCarregadas());
}

TEST_F(FrmPrinc, StayOnTopOnlyForExactlyS) {
    for (const char* on_top : {"", "s", "S ", "N"}) {
        window.actions.clear();
        state.OnTop = on_top;
        frm.FormShow(Fails);
        EXPECT_EQ(window.actions, std::vector<std::string>{"StayOnTop(off)"}) << on_top;
    }
}

TEST_F(FrmPrinc, FailedFirstConnectionIsLoggedAndRequestsNothing) {
    state.ModoLog = true;
    frm.FormShow(Fails);
    EXPECT_FALSE(state.AtualizaPendente);
    EXPECT_TRUE(agente.calls.empty());
    ASSERT_FALSE(log.Memo1().empty());
    EXPECT_EQ(log.Memo1()[0], "AMI: Erro na conexão-Connection refused");
}

// A server that was down at start must not leave the agent without pause
// reasons for the whole day: the first reconnection loads them, later ones
// do not load them again.
TEST_F(FrmPrinc, PauseReasonsLoadAtTheFirstSuccessfulReconnection) {
    ServerHasPauses();
    frm.FormShow(Fails);
    EXPECT_FALSE(frm.PausasCarregadas());
    frm.AfterReconnection();
    frm.AfterReconnection();
    EXPECT_EQ(agente.calls, Calls{"ListaPausa()"});
    EXPECT_EQ(view.menu.size(), 2u);
}

TEST_F(FrmPrinc, ReconnectionAfterALoadedMenuLoadsNothing) {
    ServerHasPauses();
    frm.FormShow(Connects);
    frm.AfterReconnection();
    EXPECT_EQ(agente.calls, Calls{"ListaPausa()"});
    EXPECT_EQ(view.menu.size(), 2u);
}

TEST_F(FrmPrinc, PauseQueryWithoutAnswerIsRetriedAtTheNextReconnection) {
    agente.on_pausas = [] { throw std::runtime_error("[json.exception.parse_error.101]"); };
    frm.FormShow(Connects);
    EXPECT_FALSE(frm.PausasCarregadas());
    ServerHasPauses();
    frm.AfterReconnection();
    EXPECT_TRUE(frm.PausasCarregadas());
    EXPECT_EQ(view.menu.size(), 2u);
}

// A list that failed half way has already put entries in the menu; loading it
// again would show them twice.
TEST_F(FrmPrinc, PauseQueryThatFailedHalfWayIsNotRepeated) {
    agente.on_pausas = [this] {
        state.Pausas = {{"3", "Almoço"}, {"", ""}};
        view.PopupMenu1Add("Almoço", 3);
        throw std::invalid_argument("stoi");
    };
    frm.FormShow(Connects);
    frm.AfterReconnection();
    EXPECT_EQ(agente.calls, Calls{"ListaPausa()"});
    EXPECT_EQ(view.menu.size(), 1u);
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
        window.actions.clear();
        frm.SBLoginClick();
        EXPECT_EQ(boxes.shown, c.shown);
        EXPECT_EQ(agente.calls, c.sent);
        EXPECT_EQ(state.AtualizaPendente, c.refresh);
        EXPECT_EQ(window.actions, c.actions);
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
}

}  // namespace
}  // namespace daduzo
