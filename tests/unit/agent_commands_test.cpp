/*
 * Tests AgentCommands through AgenteHarness on a FakeTransport. The transport records each web
 * request and gives canned answers by script name. Each command sends one request to a script
 * under a fixed base address. Its ordered query pairs come from the arguments and from
 * state.CodAgente and state.Canal. Callbacks run only when h.Settle() runs the harness's loop.
 * Only GetLogin's answer and GetAtendAutomatico's refresh change what callers see.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/agente_harness.h"
#include "support/fake_transport.h"

namespace daduzo {
namespace {

using testing::AgenteHarness;
using testing::FakeTransport;
using Query = std::vector<std::pair<std::string, std::string>>;

// Keeps pairs in order, so comparing them checks the names, the values and their order.
Query PairsOf(const WebRequest& r) {
    Query q;
    for (const auto& p : r.query) q.emplace_back(p.name, p.value);
    return q;
}

class AgentCommandsTest : public ::testing::Test {
  protected:
    // Agent 1001 on channel SIP/2001; the expected queries below are derived from these two
    // values.
    AgentCommandsTest() {
        h.state.CodAgente = "1001";
        h.state.Canal = "SIP/2001";
    }
    FakeTransport transport;
    AgenteHarness h{transport};
};

// Values are compared raw ("s&nh@", "vendas|suporte"), so any escaping is outside
// WebRequest.query. Login and consult send the channel without "SIP/" ("2001"). Dial builds
// "local/" + CodAgente + "@agentes-dial" and ignores Canal.
TEST_F(AgentCommandsTest, EveryCommandsRequest) {
    struct Case {
        const char* name;
        std::function<void(AgentCommands&)> call;
        const char* script;
        Query query;
    } cases[] = {
        {"login",
         [](AgentCommands& a) { a.LoginAgente("vendas|suporte", "1001", "s&nh@", {}); },
         "loginAgenteCTI.php",
         {{"fila", "vendas|suporte"},
          {"ramal", "2001"},
          {"agente", "1001"},
          {"senha", "s&nh@"},
          {"originate", "1"}}},
        {"password check",
         [](AgentCommands& a) { a.GetLogin("1001", "1234", {}); },
         "cxGetLogin.php",
         {{"agente", "1001"}, {"senha", "1234"}}},
        {"logoff",
         [](AgentCommands& a) { a.LogOffAgente("1001", {}); },
         "logOffAgenteCTI.php",
         {{"agente", "1001"}}},
        {"enter pause",
         [](AgentCommands& a) { a.PausaAgente("vendas|suporte", "1001", "1", "3", {}); },
         "pausaAgenteCTI.php",
         {{"fila", "vendas|suporte"}, {"agente", "1001"}, {"pausa", "1"}, {"motivoPausa", "3"}}},
        {"leave pause",
         [](AgentCommands& a) { a.PausaAgente("vendas", "1001", "0", "-1", {}); },
         "pausaAgenteCTI.php",
         {{"fila", "vendas"}, {"agente", "1001"}, {"pausa", "0"}, {"motivoPausa", "-1"}}},
        {"answering mode",
         [](AgentCommands& a) { a.GetAtendAutomatico({}); },
         "cxGetAtendAutomatico.php",
         {{"agente", "1001"}, {"canal", "SIP/2001"}}},
        {"consult",
         [](AgentCommands& a) { a.SetCommand("*21000#", {}); },
         "cxSetCommand.php",
         {{"command", "*21000#"}, {"canal", "2001"}}},
        {"dial",
         [](AgentCommands& a) { a.SetLigacao("011 98765-4321", {}); },
         "cxSetLigacao.php",
         {{"numero", "011 98765-4321"}, {"canal", "local/1001@agentes-dial"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case so the size check counts only this call's request.
        transport.requests.clear();
        c.call(h.commands);
        ASSERT_EQ(transport.requests.size(), 1u);
        EXPECT_EQ(transport.requests[0].address,
                  std::string("http://srv/phpagi20/zerovEvivEderu/") + c.script);
        EXPECT_EQ(PairsOf(transport.requests[0]), c.query);
    }
    EXPECT_TRUE(h.boxes.shown.empty());
}

// SetCommand's canal drops everything up to and including the first "/", so "Local/2001@from/n"
// gives "2001@from/n". GetAtendAutomatico sends Canal unchanged. Both scripts put canal second in
// the query.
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
        h.commands.SetCommand("*0", {});
        h.commands.GetAtendAutomatico({});
        ASSERT_EQ(transport.requests.size(), 2u);
        EXPECT_EQ(transport.requests[0].query[1].value, c.command_canal);
        EXPECT_EQ(transport.requests[1].query[1].value, c.canal);
    }
}

// Only the exact answer "true" is accepted; a trailing CRLF, other case or a leading space all
// count as a refusal.
TEST_F(AgentCommandsTest, PasswordCheckWantsExactlyTrue) {
    struct Case {
        const char* answer;
        bool accepted;
    } cases[] = {{"true", true}, {"true\r\n", false}, {"True", false},
                 {"", false},    {" true", false},    {"false", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        transport.answers["cxGetLogin.php"] = c.answer;
        std::optional<bool> accepted;
        h.commands.GetLogin("1001", "1234",
                            [&](const RequestOutcome& o, bool a) { accepted = o.ok() && a; });
        EXPECT_FALSE(accepted.has_value());  // applied when the loop runs it
        h.Settle();
        EXPECT_EQ(accepted, c.accepted);
    }
}

// A failed request gives ok() false with the transport's error and still calls back with accepted
// false. With the link down, nothing is sent and the callback gets the disconnection message.
// Callbacks run in the order the calls were made.
TEST_F(AgentCommandsTest, AFailedRequestIsNoAnswerNotARefusal) {
    std::vector<std::string> seen;
    h.commands.GetLogin("1001", "1234", [&](const RequestOutcome& o, bool accepted) {
        seen.push_back(std::string(o.ok() ? "answered" : "no answer: " + o.error) +
                       (accepted ? " true" : " false"));
    });
    h.commands.SetCommand("*0", [&](const RequestOutcome& o) { seen.push_back(o.error); });
    h.link.up = false;
    h.commands.SetCommand("*0", [&](const RequestOutcome& o) { seen.push_back(o.error); });
    h.Settle();
    EXPECT_EQ(seen, (std::vector<std::string>{"no answer: Couldn't connect to server false",
                                              "Couldn't connect to server",
                                              "Não acessou o servidor AMI desconectado."}));
    EXPECT_EQ(transport.requests.size(), 2u);  // nothing sent with the link down
}

// The refresh is requested when the answer is handled, and it is stamped with the clock at that
// moment, after the 3-second advance.
TEST_F(AgentCommandsTest, AnsweringModeRequestsARefresh) {
    h.commands.GetAtendAutomatico({});
    EXPECT_FALSE(h.state.AtualizaPendente);  // not before the answer is in
    h.loop.manual_clock().advance(std::chrono::seconds(3));
    h.Settle();
    EXPECT_TRUE(h.state.AtualizaPendente);
    EXPECT_EQ(h.state.AtualizaHora, h.loop.clock().now());
}

// "agente=" and "local/@agentes-dial" would switch or dial for nobody.
TEST_F(AgentCommandsTest, WithoutAnAgentCodeOnlyTheMessageShows) {
    h.state.CodAgente.clear();
    h.commands.GetAtendAutomatico({});
    h.commands.SetLigacao("1000", {});
    h.Settle();
    EXPECT_EQ(h.boxes.shown, (std::vector<std::string>{"message:Agente Não definido.",
                                                       "message:Agente Não definido."}));
    EXPECT_TRUE(transport.requests.empty());
    EXPECT_FALSE(h.state.AtualizaPendente);
}

// Answers shaped like status lines do not change login state, caller number, refresh or events for
// these commands.
TEST_F(AgentCommandsTest, CommandsIgnoreTheirAnswers) {
    for (const char* script : {"loginAgenteCTI.php", "logOffAgenteCTI.php", "pausaAgenteCTI.php",
                               "cxSetCommand.php", "cxSetLigacao.php"}) {
        transport.answers[script] = "login!Deslogado\nbina!999999!X\n";
    }
    const AgentState before = h.state;
    h.commands.LoginAgente("a", "1001", "x", {});
    h.commands.LogOffAgente("1001", {});
    h.commands.PausaAgente("a", "1001", "1", "2", {});
    h.commands.SetCommand("*0", {});
    h.commands.SetLigacao("123", {});
    h.Settle();
    EXPECT_EQ(h.state.StatusLogin, before.StatusLogin);
    EXPECT_EQ(h.state.Bina, before.Bina);
    EXPECT_FALSE(h.state.AtualizaPendente);
    EXPECT_TRUE(h.events.events.empty());
}

}  // namespace
}  // namespace daduzo
