// The web-service client against a real HTTP server on loopback: what the
// server receives for every request, and a refresh that draws the window.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/activity_log.h"
#include "support/agente_harness.h"
#include "support/recording_http_server.h"
#include "webservice/http_get.h"

namespace daduzo {
namespace {

using testing::AgenteHarness;
using testing::HttpReply;
using testing::RecordingHttpServer;

constexpr const char* kBase = "/phpagi20/zerovEvivEderu/";

class AgenteWireTest : public ::testing::Test {
  protected:
    AgenteWireTest() {
        h.state.UrlBase = server.Url(kBase);
        h.state.CodAgente = "1001";
        h.state.Canal = "SIP/2001";
    }
    static std::string Path(const std::string& script) { return std::string(kBase) + script; }

    // Runs one call and returns the raw target the server received.
    std::string TargetOf(const std::function<void(Agente&)>& call) {
        const std::size_t before = server.RequestCount();
        call(h.agente);
        EXPECT_TRUE(server.WaitForRequests(before + 1));
        const auto requests = server.Requests();
        return requests.size() > before ? requests[before].target : std::string();
    }

    RecordingHttpServer server;
    AgentState log_state;
    ManualClock log_clock;
    ActivityLog log{log_state, log_clock};
    testing::FakeLink link;
    CurlWebTransport curl{link, log};
    AgenteHarness h{curl};
};

TEST_F(AgenteWireTest, EveryRequestAsItArrives) {
    struct Case {
        const char* name;
        std::function<void(Agente&)> call;
        std::string target;
    } cases[] = {
        {"login", [](Agente& a) { a.LoginAgente("vendas|suporte", "1001", "s3nh@"); },
         Path("loginAgenteCTI.php?fila=vendas|suporte&ramal=2001&agente=1001&senha=s3nh@"
              "&originate=1")},
        {"password check", [](Agente& a) { a.GetLogin("1001", "1234"); },
         Path("cxGetLogin.php?agente=1001&senha=1234")},
        {"logoff", [](Agente& a) { a.LogOffAgente("1001"); },
         Path("logOffAgenteCTI.php?agente=1001")},
        {"enter pause", [](Agente& a) { a.PausaAgente("vendas|suporte", "1001", "1", "3"); },
         Path("pausaAgenteCTI.php?fila=vendas|suporte&agente=1001&pausa=1&motivoPausa=3")},
        {"leave pause", [](Agente& a) { a.PausaAgente("vendas", "1001", "0", "-1"); },
         Path("pausaAgenteCTI.php?fila=vendas&agente=1001&pausa=0&motivoPausa=-1")},
        {"answering mode", [](Agente& a) { a.GetAtendAutomatico(); },
         Path("cxGetAtendAutomatico.php?agente=1001&canal=SIP/2001")},
        {"hang up", [](Agente& a) { a.SetCommand("*0"); },
         Path("cxSetCommand.php?command=%2A0&canal=2001")},
        {"consult", [](Agente& a) { a.SetCommand("*21000#"); },
         Path("cxSetCommand.php?command=%2A21000%23&canal=2001")},
        {"music", [](Agente& a) { a.SetCommand("*29997#"); },
         Path("cxSetCommand.php?command=%2A29997%23&canal=2001")},
        {"transfer", [](Agente& a) { a.SetCommand("*4"); },
         Path("cxSetCommand.php?command=%2A4&canal=2001")},
        {"answer a ringing call", [](Agente& a) { a.SetCommand("#"); },
         Path("cxSetCommand.php?command=%23&canal=2001")},
        {"dial", [](Agente& a) { a.SetLigacao("011 98765"); },
         Path("cxSetLigacao.php?numero=011%2098765&canal=local/1001@agentes-dial")},
        {"refresh", [](Agente& a) { a.GetAtendInfo("2001"); },
         Path("cxGetAtendInfo.php?ramal=2001")},
        {"queues", [](Agente& a) { EXPECT_THROW(a.ListaFilaAgente("1001"), QueryError); },
         Path("cxListaFilaAgente.php?agente=Agent/1001")},
        {"name", [](Agente& a) { a.GetAgente("1001"); }, Path("cxGetAgente.php?agente=Agent/1001")},
        {"calls", [](Agente& a) { EXPECT_THROW(a.ListaAtendRamal("2001"), QueryError); },
         Path("cxListaAtendRamal.php?ramal=2001")},
        {"pause reasons", [](Agente& a) { EXPECT_THROW(a.ListaPausa(), QueryError); },
         Path("cxListaPausa.php")},
        {"waiting calls", [](Agente& a) { a.GetPendencia(); }, Path("cxGetPendencia.php")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TargetOf(c.call), c.target);
    }
}

TEST_F(AgenteWireTest, ServerReadsTheValuesAsTyped) {
    TargetOf([](Agente& a) { a.SetCommand("*21000#"); });
    TargetOf([](Agente& a) { a.LoginAgente("a|b", "1001", "p&x=1+2 ç"); });
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Param("command"), "*21000#");
    EXPECT_EQ(requests[1].Param("fila"), "a|b");
    EXPECT_EQ(requests[1].Param("senha"), "p&x=1+2 ç");
    EXPECT_EQ(requests[1].Param("originate"), "1");
}

TEST_F(AgenteWireTest, PasswordCheckOverTheWire) {
    server.Answer(Path("cxGetLogin.php"), HttpReply::Ok("true"));
    EXPECT_TRUE(h.agente.GetLogin("1001", "1234"));
    server.Answer(Path("cxGetLogin.php"), HttpReply::Status(500, "true"));
    EXPECT_FALSE(h.agente.GetLogin("1001", "1234"));
}

TEST_F(AgenteWireTest, RefreshDrawsTheWindowAndPopsThePage) {
    h.state.Web = "http://crm.example/ficha?tel=%bina%&fila=%fila%&ramal=%ramal%";
    server.Answer(Path("cxGetAtendInfo.php"),
                  HttpReply::Ok("login!Logado\r\nmembername!Jo\xE3o Silva!Agent/1001\r\n"
                                "pausa!N!!\r\ntipo_atendimento!1\r\nbina!11987654321!Vendas SP\r\n"
                                "binadac!7\r\nbinatime!15\r\nconsulta!9997\r\n"
                                "listafila!vendas|suporte|\r\n"));
    h.agente.GetAtendInfo(h.state.Ramal);

    EXPECT_EQ(h.view.Get("LNumero"), "11987654321");
    EXPECT_EQ(h.view.Get("LStatus"), "Status: Logado");
    EXPECT_EQ(h.view.Get("LAgente"), "Agente: João Silva");
    EXPECT_EQ(h.view.Get("IPausa"), "hidden");
    EXPECT_EQ(h.view.Get("SBModoAtendimento"), "A");
    EXPECT_EQ(h.view.Get("LNumeroSecund"), "Em música");
    EXPECT_EQ(h.state.BinaTempo, "15");
    EXPECT_EQ(h.state.ListaFila, "vendas|suporte");
    EXPECT_TRUE(h.state.ContaAtend);
    EXPECT_TRUE(h.timer_fila->running());
    EXPECT_EQ(h.opener.opened,
              std::vector<std::string>{"http://crm.example/ficha?tel=11987654321&fila=Vendas%20SP"
                                       "&ramal=2001"});
}

TEST_F(AgenteWireTest, ListsOverTheWire) {
    // Raw Windows-1252 "ç" (0xE7) goes through the ASCII step; the escape survives.
    server.Answer(
        Path("cxListaPausa.php"),
        HttpReply::Ok("[{\"id\":\"1\",\"d\":\"Almo\xE7o\"},{\"id\":2,\"d\":\"Caf\\u00e9\"}]"));
    server.Answer(Path("cxGetPendencia.php"), HttpReply::Ok("vendas(3)"));
    h.agente.ListaPausa();
    h.agente.GetPendencia();
    EXPECT_EQ(h.view.menu, (std::vector<std::pair<std::string, int>>{{"Almo?o", 1}, {"Café", 2}}));
    EXPECT_EQ(h.view.Get("LFila"), "Filas: vendas(3)");
}

TEST_F(AgenteWireTest, NothingGoesOutWhileTheLinkIsDown) {
    link.up = false;
    h.link.up = false;
    h.agente.GetAtendInfo("2001");
    h.agente.SetCommand("*0");
    h.agente.GetPendencia();
    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_EQ(h.view.Get("LFila"), "");
}

}  // namespace
}  // namespace daduzo
