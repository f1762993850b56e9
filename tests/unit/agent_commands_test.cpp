#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/agente_harness.h"
#include "support/fake_transport.h"

namespace daduzo {
namespace {

using testing::AgenteHarness;
using testing::FakeTransport;
using Query = std::vector<std::pair<std::string, std::string>>;

Query PairsOf(const WebRequest& r) {
    Query q;
    for (const auto& p : r.query) q.emplace_back(p.name, p.value);
    return q;
}

class AgentCommandsTest : public ::testing::Test {
  protected:
    AgentCommandsTest() {
        h.state.CodAgente = "1001";
        h.state.Canal = "SIP/2001";
    }
    FakeTransport transport;
    AgenteHarness h{transport};
};

TEST_F(AgentCommandsTest, EveryCommandsRequest) {
    struct Case {
        const char* name;
        std::function<void(Agente&)> call;
        const char* script;
        Query query;
    } cases[] = {
        {"login",
         [](Agente& a) { a.LoginAgente("vendas|suporte", "1001", "s&nh@"); },
         "loginAgenteCTI.php",
         {{"fila", "vendas|suporte"},
          {"ramal", "2001"},
          {"agente", "1001"},
          {"senha", "s&nh@"},
          {"originate", "1"}}},
        {"password check",
         [](Agente& a) { a.GetLogin("1001", "1234"); },
         "cxGetLogin.php",
         {{"agente", "1001"}, {"senha", "1234"}}},
        {"logoff",
         [](Agente& a) { a.LogOffAgente("1001"); },
         "logOffAgenteCTI.php",
         {{"agente", "1001"}}},
        {"enter pause",
         [](Agente& a) { a.PausaAgente("vendas|suporte", "1001", "1", "3"); },
         "pausaAgenteCTI.php",
         {{"fila", "vendas|suporte"}, {"agente", "1001"}, {"pausa", "1"}, {"motivoPausa", "3"}}},
        {"leave pause",
         [](Agente& a) { a.PausaAgente("vendas", "1001", "0", "-1"); },
         "pausaAgenteCTI.php",
         {{"fila", "vendas"}, {"agente", "1001"}, {"pausa", "0"}, {"motivoPausa", "-1"}}},
        {"answering mode",
         [](Agente& a) { a.GetAtendAutomatico(); },
         "cxGetAtendAutomatico.php",
         {{"agente", "1001"}, {"canal", "SIP/2001"}}},
        {"consult",
         [](Agente& a) { a.SetCommand("*21000#"); },
         "cxSetCommand.php",
         {{"command", "*21000#"}, {"canal", "2001"}}},
        {"dial",
         [](Agente& a) { a.SetLigacao("011 98765-4321"); },
         "cxSetLigacao.php",
         {{"numero", "011 98765-4321"}, {"canal", "local/1001@agentes-dial"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        transport.requests.clear();
        c.call(h.agente);
        ASSERT_EQ(transport.requests.size(), 1u);
        EXPECT_EQ(transport.requests[0].address,
                  std::string("http://srv/phpagi20/zerovEvivEderu/") + c.script);
        EXPECT_EQ(PairsOf(transport.requests[0]), c.query);
    }
    EXPECT_TRUE(h.boxes.shown.empty());
}

TEST_F(AgentCommandsTest, ChannelForms) {
    struct Case {
        const char* canal;
        const char* command_canal;
    } cases[] = {
        {"SIP/2001", "2001"},
        {"2001", "2001"},
        {"Local/2001@from/n", "2001@from/n"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.canal);
        h.state.Canal = c.canal;
        transport.requests.clear();
        h.agente.SetCommand("*0");
        h.agente.GetAtendAutomatico();
        ASSERT_EQ(transport.requests.size(), 2u);
        EXPECT_EQ(transport.requests[0].query[1].value, c.command_canal);
        EXPECT_EQ(transport.requests[1].query[1].value, c.canal);
    }
}

TEST_F(AgentCommandsTest, PasswordCheckWantsExactlyTrue) {
    struct Case {
        const char* answer;
        bool accepted;
    } cases[] = {{"true", true}, {"true\r\n", false}, {"True", false},
                 {"", false},    {" true", false},    {"false", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        transport.answers["cxGetLogin.php"] = c.answer;
        EXPECT_EQ(h.agente.GetLogin("1001", "1234"), c.accepted);
    }
}

TEST_F(AgentCommandsTest, AnsweringModeRequestsARefresh) {
    h.loop.manual_clock().advance(std::chrono::seconds(3));
    h.agente.GetAtendAutomatico();
    EXPECT_TRUE(h.state.AtualizaPendente);
    EXPECT_EQ(h.state.AtualizaHora, h.loop.clock().now());
}

TEST_F(AgentCommandsTest, WithoutAnAgentCodeTheMessageShowsAndTheRequestsStillGo) {
    h.state.CodAgente.clear();
    h.agente.GetAtendAutomatico();
    EXPECT_EQ(h.boxes.shown, std::vector<std::string>{"message:Agente Não definido."});
    ASSERT_EQ(transport.requests.size(), 1u);
    EXPECT_EQ(PairsOf(transport.requests[0]), (Query{{"agente", ""}, {"canal", "SIP/2001"}}));
    EXPECT_TRUE(h.state.AtualizaPendente);

    h.agente.SetLigacao("1000");
    EXPECT_EQ(transport.requests[1].query[1].value, "local/@agentes-dial");
}

TEST_F(AgentCommandsTest, CommandsIgnoreTheirAnswers) {
    for (const char* script : {"loginAgenteCTI.php", "logOffAgenteCTI.php", "pausaAgenteCTI.php",
                               "cxSetCommand.php", "cxSetLigacao.php"}) {
        transport.answers[script] = "login!Deslogado\nbina!999999!X\n";
    }
    const AgentState before = h.state;
    h.agente.LoginAgente("a", "1001", "x");
    h.agente.LogOffAgente("1001");
    h.agente.PausaAgente("a", "1001", "1", "2");
    h.agente.SetCommand("*0");
    h.agente.SetLigacao("123");
    EXPECT_EQ(h.state.StatusLogin, before.StatusLogin);
    EXPECT_EQ(h.state.Bina, before.Bina);
    EXPECT_FALSE(h.state.AtualizaPendente);
    EXPECT_TRUE(h.view.writes.empty());
}

}  // namespace
}  // namespace daduzo
