// The web-service client against a real HTTP server on loopback: what the
// server receives for every request, and a refresh that draws the window.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/activity_log.h"
#include "support/agente_harness.h"
#include "support/recording_http_server.h"
#include "support/recording_windows.h"
#include "ui/agente_call_center.h"
#include "ui/frm_login.h"
#include "ui/frm_princ.h"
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
        // The constructor body can use server.Url because members are built in declaration order
        // and server comes first; the same order builds curl before h, which is given curl.
        h.state.UrlBase = server.Url(kBase);
        h.state.CodAgente = "1001";
        h.state.Canal = "SIP/2001";
    }
    // Expected targets are built with this prefix so that they match what the client builds from
    // UrlBase.
    static std::string Path(const std::string& script) { return std::string(kBase) + script; }

    // Runs one call and returns the raw target the server received.
    std::string TargetOf(const std::function<void(AgenteHarness&)>& call) {
        // The request count is read before the call, so the new request is found by index. For
        // example, in the third case `before` is 2 and requests[2] is returned.
        const std::size_t before = server.RequestCount();
        call(h);
        h.Settle();
        // A timeout is recorded but does not stop the test. The empty string returned below then
        // fails the caller's comparison instead of indexing past the end.
        EXPECT_TRUE(server.WaitForRequests(before + 1));
        const auto requests = server.Requests();
        return requests.size() > before ? requests[before].target : std::string();
    }

    RecordingHttpServer server;
    CurlWebTransport curl;
    AgenteHarness h{curl};
};

// The expected targets show which characters the client escapes: * becomes %2A, # becomes %23 and
// a space becomes %20, while | / and @ travel as typed.
TEST_F(AgenteWireTest, EveryRequestAsItArrives) {
    struct Case {
        const char* name;
        std::function<void(AgenteHarness&)> call;
        std::string target;
    } cases[] = {
        {"login",
         [](AgenteHarness& a) { a.commands.LoginAgente("vendas|suporte", "1001", "s3nh@", {}); },
         Path("loginAgenteCTI.php?fila=vendas|suporte&ramal=2001&agente=1001&senha=s3nh@"
              "&originate=1")},
        {"password check", [](AgenteHarness& a) { a.commands.GetLogin("1001", "1234", {}); },
         Path("cxGetLogin.php?agente=1001&senha=1234")},
        {"logoff", [](AgenteHarness& a) { a.commands.LogOffAgente("1001", {}); },
         Path("logOffAgenteCTI.php?agente=1001")},
        {"enter pause",
         [](AgenteHarness& a) { a.commands.PausaAgente("vendas|suporte", "1001", "1", "3", {}); },
         Path("pausaAgenteCTI.php?fila=vendas|suporte&agente=1001&pausa=1&motivoPausa=3")},
        {"leave pause",
         [](AgenteHarness& a) { a.commands.PausaAgente("vendas", "1001", "0", "-1", {}); },
         Path("pausaAgenteCTI.php?fila=vendas&agente=1001&pausa=0&motivoPausa=-1")},
        {"answering mode", [](AgenteHarness& a) { a.commands.GetAtendAutomatico({}); },
         Path("cxGetAtendAutomatico.php?agente=1001&canal=SIP/2001")},
        {"hang up", [](AgenteHarness& a) { a.commands.SetCommand("*0", {}); },
         Path("cxSetCommand.php?command=%2A0&canal=2001")},
        {"consult", [](AgenteHarness& a) { a.commands.SetCommand("*21000#", {}); },
         Path("cxSetCommand.php?command=%2A21000%23&canal=2001")},
        {"music", [](AgenteHarness& a) { a.commands.SetCommand("*29997#", {}); },
         Path("cxSetCommand.php?command=%2A29997%23&canal=2001")},
        {"transfer", [](AgenteHarness& a) { a.commands.SetCommand("*4", {}); },
         Path("cxSetCommand.php?command=%2A4&canal=2001")},
        {"answer a ringing call", [](AgenteHarness& a) { a.commands.SetCommand("#", {}); },
         Path("cxSetCommand.php?command=%23&canal=2001")},
        {"dial", [](AgenteHarness& a) { a.commands.SetLigacao("011 98765", {}); },
         Path("cxSetLigacao.php?numero=011%2098765&canal=local/1001@agentes-dial")},
        {"refresh", [](AgenteHarness& a) { a.status.GetAtendInfo("2001"); },
         Path("cxGetAtendInfo.php?ramal=2001")},
        {"queues", [](AgenteHarness& a) { a.queries.ListaFilaAgente("1001", {}); },
         Path("cxListaFilaAgente.php?agente=Agent/1001")},
        {"name", [](AgenteHarness& a) { a.queries.GetAgente("1001", {}); },
         Path("cxGetAgente.php?agente=Agent/1001")},
        {"calls", [](AgenteHarness& a) { a.queries.ListaAtendRamal("2001", {}); },
         Path("cxListaAtendRamal.php?ramal=2001")},
        {"pause reasons", [](AgenteHarness& a) { a.queries.ListaPausa({}); },
         Path("cxListaPausa.php")},
        {"waiting calls", [](AgenteHarness& a) { a.status.GetPendencia(); },
         Path("cxGetPendencia.php")},
    };
    for (const auto& c : cases) {
        // SCOPED_TRACE tags each failure with its case name, since every case shares the one
        // EXPECT below.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TargetOf(c.call), c.target);
    }
}

// The server decodes the parameters, so &, = and + inside a password must come back unchanged
// rather than split or merged with the query's separators.
TEST_F(AgenteWireTest, ServerReadsTheValuesAsTyped) {
    TargetOf([](AgenteHarness& a) { a.commands.SetCommand("*21000#", {}); });
    TargetOf([](AgenteHarness& a) { a.commands.LoginAgente("a|b", "1001", "p&x=1+2 ç", {}); });
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Param("command"), "*21000#");
    EXPECT_EQ(requests[1].Param("fila"), "a|b");
    EXPECT_EQ(requests[1].Param("senha"), "p&x=1+2 ç");
    // Even with unusual input, the login keeps its fixed originate=1 parameter.
    EXPECT_EQ(requests[1].Param("originate"), "1");
}

// The three replies, in order: "true" with success, "false" with success, and "true" under status
// 500. The last shows that acceptance needs a successful reply, not just the word in the body.
TEST_F(AgenteWireTest, PasswordCheckOverTheWire) {
    std::vector<std::string> seen;
    const auto check = [&] {
        h.commands.GetLogin("1001", "1234", [&](const RequestOutcome& o, bool accepted) {
            seen.push_back(std::string(o.ok() ? "answered" : "no answer") +
                           (accepted ? ", accepted" : ", refused"));
        });
        h.Settle();
    };
    // Answer replaces the reply for the script before each check. The check settles its callback
    // before the next reply is set, so each result in `seen` pairs with its reply.
    server.Answer(Path("cxGetLogin.php"), HttpReply::Ok("true"));
    check();
    server.Answer(Path("cxGetLogin.php"), HttpReply::Ok("false"));
    check();
    server.Answer(Path("cxGetLogin.php"), HttpReply::Status(500, "true"));
    check();
    EXPECT_EQ(seen, (std::vector<std::string>{"answered, accepted", "answered, refused",
                                              "no answer, refused"}));
}

TEST_F(AgenteWireTest, RefreshDrawsTheWindowAndPopsThePage) {
    // The %bina%, %fila% and %ramal% placeholders are filled from the refresh. The expected URL
    // takes the fila value from the bina line's second field, encoded as Vendas%20SP.
    h.state.Web = "http://crm.example/ficha?tel=%bina%&fila=%fila%&ramal=%ramal%";
    // The body is made of CRLF-separated lines, each a name followed by !-separated values.
    server.Answer(Path("cxGetAtendInfo.php"),
                  HttpReply::Ok("login!Logado\r\nmembername!Jo\xE3o Silva!Agent/1001\r\n"
                                "pausa!N!!\r\ntipo_atendimento!1\r\nbina!11987654321!Vendas SP\r\n"
                                "binadac!7\r\nbinatime!15\r\nconsulta!9997\r\n"
                                "listafila!vendas|suporte|\r\n"));
    testing::RecordingMainView view;
    testing::RecordingCallCenter center;
    TfrmPrinc presenter{{h.state, h.loop.clock(), h.log, view, h.boxes, center}};
    // Forwarding the harness events to the presenter is what lets the refresh draw into the
    // recording view.
    h.events.forward = &presenter;
    h.status.GetAtendInfo(h.state.Ramal);
    h.Settle();

    EXPECT_EQ(view.Get("LNumero"), "11987654321");
    EXPECT_EQ(view.Get("LStatus"), "Status: Logado");
    EXPECT_EQ(view.Get("LAgente"), "Agente: João Silva");
    EXPECT_EQ(view.Get("IPausa"), "hidden");
    EXPECT_EQ(view.Get("SBModoAtendimento"), "A");
    // The expectation pairs consulta!9997 in the reply with this caption.
    EXPECT_EQ(view.Get("LNumeroSecund"), "Em música");
    EXPECT_EQ(h.state.BinaTempo, "15");
    // The trailing | of the listafila value is gone from the stored list.
    EXPECT_EQ(h.state.ListaFila, "vendas|suporte");
    EXPECT_TRUE(h.state.ContaAtend);
    EXPECT_TRUE(h.timer_fila->running());
    EXPECT_EQ(h.opener.opened,
              std::vector<std::string>{"http://crm.example/ficha?tel=11987654321&fila=Vendas%20SP"
                                       "&ramal=2001"});
}

// One pause id arrives as the string "1" and the other as the number 2; both must end up as
// integers in the menu.
TEST_F(AgenteWireTest, ListsOverTheWire) {
    // Raw Windows-1252 "ç" (0xE7) is read through the code page; the escape survives.
    server.Answer(
        Path("cxListaPausa.php"),
        HttpReply::Ok("[{\"id\":\"1\",\"d\":\"Almo\xE7o\"},{\"id\":2,\"d\":\"Caf\\u00e9\"}]"));
    server.Answer(Path("cxGetPendencia.php"), HttpReply::Ok("vendas(3)"));
    std::vector<PausaMenuItem> menu;
    h.queries.ListaPausa(
        [&](const RequestOutcome&, const std::vector<PausaMenuItem>& items) { menu = items; });
    h.status.GetPendencia();
    h.Settle();
    EXPECT_EQ(menu, (std::vector<PausaMenuItem>{{"Almoço", 1}, {"Café", 2}}));
    // The pending-queues reply reaches the events as "Pendencia=" followed by the body.
    EXPECT_EQ(h.events.events.back(), "Pendencia=vendas(3)");
}

// A queue named in the agent's list must come back, letter for letter, in the
// login: "Cobran?a" would name a queue that does not exist.
TEST_F(AgenteWireTest, AccentedNamesGoFromTheListsIntoTheLoginIntact) {
    // The same two queue names and agent name are sent in four encodings. Each case must show
    // identical captions and send an identical login. The byte-order mark must not appear in the
    // shown name.
    const struct {
        const char* name;
        std::string filas, nome;
    } cases[] = {
        {"raw UTF-8",
         "[{\"fila\":\"Cobran\xC3\xA7\x61\"},{\"fila\":\"Suporte T\xC3\xA9\x63nico\"}]",
         "Jo\xC3\xA3o"},
        {"raw Windows-1252", "[{\"fila\":\"Cobran\xE7\x61\"},{\"fila\":\"Suporte T\xE9\x63nico\"}]",
         "Jo\xE3o"},
        {"escaped", R"([{"fila":"Cobran\u00e7a"},{"fila":"Suporte T\u00e9cnico"}])", "Jo\xC3\xA3o"},
        {"UTF-8 with a byte-order mark",
         "\xEF\xBB\xBF[{\"fila\":\"Cobran\xC3\xA7\x61\"},{\"fila\":\"Suporte T\xC3\xA9\x63nico\"}]",
         "\xEF\xBB\xBFJo\xC3\xA3o"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The replies are set before Clear, and Clear leaves them in place. Only this case's
        // requests are counted, so the index 3 below points to the same request in every case.
        server.Answer(Path("cxListaFilaAgente.php"), HttpReply::Ok(c.filas));
        server.Answer(Path("cxGetAgente.php"), HttpReply::Ok(c.nome));
        server.Answer(Path("cxGetLogin.php"), HttpReply::Ok("true"));
        server.Answer(Path("loginAgenteCTI.php"), HttpReply::Ok(""));
        server.Clear();
        AgenteCallCenter center{h.queries, h.commands};
        testing::RecordingLoginView view;
        TfrmLogin login{{h.state, view, h.boxes, center}};

        view.agente = "1001";
        login.EAgenteExit();
        h.Settle();
        EXPECT_EQ(view.Captions(), (std::vector<std::string>{"Cobrança", "Suporte Técnico"}));
        EXPECT_EQ(view.usuario, "João");

        // Both queues are ticked, so the login joins them with | in list order.
        view.entries.at(0).checked = true;
        view.entries.at(1).checked = true;
        view.senha = "1234";
        login.BLoginClick();
        h.Settle();
        // A second settle lets a request that depends on an earlier answer go out too.
        h.Settle();
        ASSERT_TRUE(server.WaitForRequests(4));
        const auto r = server.Requests().at(3);
        EXPECT_EQ(r.path, Path("loginAgenteCTI.php"));
        EXPECT_EQ(r.Param("fila"), "Cobrança|Suporte Técnico");
        // In the raw target, | stays literal and the accented letters are percent-encoded,
        // whatever encoding the lists arrived in.
        EXPECT_NE(r.target.find("fila=Cobran%C3%A7a|Suporte%20T%C3%A9cnico&"), std::string::npos)
            << r.target;
    }
}

TEST_F(AgenteWireTest, NothingGoesOutWhileTheLinkIsDown) {
    // With the link marked down, none of the three calls reaches the server.
    h.link.up = false;
    h.status.GetAtendInfo("2001");
    h.commands.SetCommand("*0", {});
    h.status.GetPendencia();
    h.Settle();
    EXPECT_EQ(server.RequestCount(), 0u);
    // GetPendencia still reports, with an empty value, even though no request went out.
    EXPECT_EQ(h.events.events, std::vector<std::string>{"Pendencia="});
}

}  // namespace
}  // namespace daduzo
