// The simulated web service over real HTTP, as the desktop calls it.
#include "web_service.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdio>
#include <fstream>

#include "sim_client.h"
#include "simulator.h"

namespace daduzo::sim {
namespace {

using testing::TestOptions;

// Each test gets a fresh simulator from TestOptions: free ports, seed 1 and no generated callers,
// so every test starts from the same state.
class WebServiceTest : public ::testing::Test {
  protected:
    // Start must run before Get, which reads the HTTP port the simulator bound.
    void SetUp() override { sim_.Start(); }

    httplib::Result Get(const std::string& path) { return testing::WebGet(sim_, path); }

    // The body of a script's answer, or "<status>" when it is not a 200.
    std::string Script(const std::string& script_and_query) {
        const auto res = Get(std::string(kScriptBase) + script_and_query);
        // A Result that converts to false means no HTTP answer came at all, as distinct from an
        // error status.
        if (!res) return "<no answer>";
        // Turning a non-200 into "<status>" lets one string comparison check both status and body;
        // a 400 compares equal to "<400>".
        return res->status == 200 ? res->body : "<" + std::to_string(res->status) + ">";
    }

    Simulator sim_{TestOptions()};
};

// Exact answers per script: the right password gives "true", a wrong or empty one "false"; unknown
// agents give "" or "[]"; an unknown ramal still gets every name!value line, with tipo_atendimento
// 0. Missing parameters and a malformed escape give 400, and an unknown script gives 404.
TEST_F(WebServiceTest, ScriptsAnswerInTheFormatsTheDesktopReads) {
    struct Case {
        const char* request;
        const char* answer;
    };
    const Case cases[] = {
        {"cxGetLogin.php?agente=1001&senha=1234", "true"},
        {"cxGetLogin.php?agente=1001&senha=12345", "false"},
        {"cxGetLogin.php?agente=&senha=", "false"},
        {"cxGetAgente.php?agente=Agent/1002", "Jo\xe3o Concei\xe7\xe3o"},  // Windows-1252
        {"cxGetAgente.php?agente=Agent/9", ""},
        {"cxListaFilaAgente.php?agente=Agent/1001",
         R"([{"agente":"Agent/1001","fila":"suporte"},{"agente":"Agent/1001","fila":"vendas"}])"},
        {"cxListaFilaAgente.php?agente=Agent/9", "[]"},
        {"cxListaPausa.php",
         R"([{"id":1,"descricao":"Almo\u00e7o"},{"id":2,"descricao":"Banheiro"},)"
         R"({"id":3,"descricao":"Caf\u00e9"},{"id":4,"descricao":"Treinamento"},)"
         R"({"id":5,"descricao":"Reuni\u00e3o"}])"},
        {"cxGetPendencia.php", "suporte(0) vendas(0) cobranca(0)"},
        {"cxListaAtendRamal.php?ramal=2001", "[]"},
        {"cxGetAtendInfo.php?ramal=2003",
         "login!Deslogado\r\nmembername!M\xe1rcia Lima!Agent/1003\r\npausa!N!!\r\n"
         "tipo_atendimento!1\r\nbina!!\r\nbinadac!\r\nbinatime!\r\nconsulta!\r\nlistafila!\r\n"},
        {"cxGetAtendInfo.php?ramal=9999",
         "login!Deslogado\r\nmembername!!\r\npausa!N!!\r\ntipo_atendimento!0\r\nbina!!\r\n"
         "binadac!\r\nbinatime!\r\nconsulta!\r\nlistafila!\r\n"},
        {"logOffAgenteCTI.php?agente=1001", "ERRO: Agente n\xe3o est\xe1 logado."},
        {"cxSetCommand.php?command=%2A0&canal=2001", "ERRO: Nenhum agente logado no canal 2001."},
        {"cxGetAtendInfo.php", "<400>"},
        {"pausaAgenteCTI.php?agente=1001&pausa=1", "<400>"},
        {"cxNaoExiste.php", "<404>"},
        {"cxGetAgente.php?agente=Agent%2G1001", "<400>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        EXPECT_EQ(Script(c.request), c.answer);
    }
}

// The road of a working day, every step through the web service.
TEST_F(WebServiceTest, AnAgentsDayThroughTheWebService) {
    // Re-fetches ramal 2002's info on every call, so each check sees the state after the step
    // before it.
    const auto atend = [this] { return Script("cxGetAtendInfo.php?ramal=2002"); };
    // Returns an AssertionResult so a failed check prints the whole answer. The appended CR LF
    // makes the match cover a whole line: "bina!11987654321!suporte" alone would also match the
    // ringing line ending in " chamando", so the check after answering could not tell the two
    // apart.
    const auto has = [&](const std::string& line) {
        const std::string text = atend();
        return text.find(line + "\r\n") != std::string::npos
                   ? ::testing::AssertionSuccess()
                   : ::testing::AssertionFailure() << text;
    };
    // The desktop sends "|" bare; 1002 answers by hand.
    EXPECT_EQ(
        Script("loginAgenteCTI.php?fila=suporte&ramal=2002&agente=1002&senha=1234&originate=1"),
        "OK");
    EXPECT_TRUE(has("login!Logado"));
    EXPECT_TRUE(has("listafila!suporte|"));
    // Queues a caller for suporte with a fixed number, DAC and 300-second duration; the control
    // endpoint answers with JSON containing "ok":true.
    EXPECT_NE(Get("/sim/call?queue=suporte&number=11987654321&dac=40043001&duration=300")
                  ->body.find("\"ok\":true"),
              std::string::npos);
    EXPECT_TRUE(has("bina!11987654321!suporte chamando"));
    EXPECT_EQ(Script("cxSetCommand.php?command=%23&canal=2002"), "OK");  // "#" answers
    // Once answered, the bina line loses " chamando" and binadac carries the DAC given to
    // /sim/call.
    EXPECT_TRUE(has("bina!11987654321!suporte"));
    EXPECT_TRUE(has("binadac!40043001"));
    // "%2A21003%23" decodes to "*21003#", and the digits between "*2" and "#" show up as consulta;
    // the same holds for 9997 after the "*3" that follows each.
    EXPECT_EQ(Script("cxSetCommand.php?command=%2A21003%23&canal=2002"), "OK");
    EXPECT_TRUE(has("consulta!1003"));
    EXPECT_EQ(Script("cxSetCommand.php?command=%2A3&canal=2002"), "OK");
    EXPECT_EQ(Script("cxSetCommand.php?command=%2A29997%23&canal=2002"), "OK");
    EXPECT_TRUE(has("consulta!9997"));
    EXPECT_EQ(Script("cxSetCommand.php?command=%2A3&canal=2002"), "OK");
    // After "*0" the bina line is empty; the earlier table shows the same command refused when no
    // agent is logged in on the channel.
    EXPECT_EQ(Script("cxSetCommand.php?command=%2A0&canal=2002"), "OK");
    EXPECT_TRUE(has("bina!!"));
    // The finished call is listed for ramal 2002 with the DAC, queue and number from the /sim/call
    // step.
    const std::string calls = Script("cxListaAtendRamal.php?ramal=2002");
    EXPECT_NE(calls.find(R"("dac":"40043001","fila":"suporte","numero":"11987654321"})"),
              std::string::npos)
        << calls;
    // pausa=1 with motivoPausa=3 shows as "pausa!S!3!0"; pausa=0 with motivoPausa=-1 brings back
    // "pausa!N!!".
    EXPECT_EQ(Script("pausaAgenteCTI.php?fila=suporte&agente=1002&pausa=1&motivoPausa=3"), "OK");
    EXPECT_TRUE(has("pausa!S!3!0"));
    EXPECT_EQ(Script("pausaAgenteCTI.php?fila=suporte&agente=1002&pausa=0&motivoPausa=-1"), "OK");
    EXPECT_TRUE(has("pausa!N!!"));
    // The script's answer "1" matches the tipo_atendimento line read back right after.
    EXPECT_EQ(Script("cxGetAtendAutomatico.php?agente=1002&canal=SIP/2002"), "1");
    EXPECT_TRUE(has("tipo_atendimento!1"));
    // A dial on channel local/1002@agentes-dial shows the dialled number with "Dial" in the bina
    // line; /sim/hangup ends that call before the logoff.
    EXPECT_EQ(Script("cxSetLigacao.php?numero=1133334444&canal=local/1002@agentes-dial"), "OK");
    EXPECT_TRUE(has("bina!1133334444!Dial"));
    EXPECT_EQ(Get("/sim/hangup?ramal=2002")->status, 200);
    EXPECT_EQ(Script("logOffAgenteCTI.php?agente=1002"), "OK");
    EXPECT_TRUE(has("login!Deslogado"));
}

// Each bad control request gets its status and a message naming the fault. An interval of 0 is
// accepted while 40-20 is refused, and /sim/ficha HTML-escapes the bina value, so "%3Cscript%3E"
// comes back as "&lt;script&gt;".
TEST_F(WebServiceTest, ControlEndpointsRefuseBadInputWithAReason) {
    struct Case {
        const char* path;
        int status;
        const char* body_part;
    };
    const Case cases[] = {
        {"/sim/call?queue=nenhuma", 400, "Fila desconhecida: nenhuma"},
        {"/sim/call?queue=suporte&number=12ab", 400, "N\xc3\xbamero inv\xc3\xa1lido."},
        {"/sim/call?queue=suporte&duration=0", 400, "duration"},
        {"/sim/hangup?ramal=2001", 400, "Nenhuma liga"},
        {"/sim/hangup", 400, "ramal missing"},
        {"/sim/noise?rate=lots", 400, "rate"},
        {"/sim/noise?rate=-1", 400, "rate"},
        {"/sim/traffic?interval=40-20", 400, "interval"},
        {"/sim/traffic?interval=0", 200, "\"ok\":true"},
        {"/sim/ami?down=0", 400, "down"},
        {"/sim/nada", 404, "unknown control endpoint"},
        {"/sim/ficha?bina=%3Cscript%3E", 200, "&lt;script&gt;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto res = Get(c.path);
        // ASSERT keeps res from being dereferenced when no answer came.
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        EXPECT_NE(res->body.find(c.body_part), std::string::npos) << res->body;
    }
}

TEST_F(WebServiceTest, GeneratedCallersReachTheQueuesRepeatably) {
    // With no parameters, the queue, number and DAC are all drawn from the seeded generator.
    ASSERT_EQ(Get("/sim/call")->status, 200);  // random queue, number and DAC
    ASSERT_EQ(Get("/sim/call?queue=vendas")->status, 200);
    const auto state = nlohmann::json::parse(Get("/sim/state")->body);
    // The last caller waiting in vendas is the one queued by the second request.
    const std::string number = state["waiting"]["vendas"].back()["number"];
    EXPECT_TRUE(number.size() == 10 || number.size() == 11) << number;
    // No dac was given, and the vendas caller still gets a fixed DAC.
    EXPECT_EQ(state["waiting"]["vendas"].back()["dac"], "40043002");

    // The same seed gives the same callers.
    Simulator twin(TestOptions());
    // A second simulator with the same seed receives the same two requests in the same order; its
    // waiting lists must equal the first simulator's exactly.
    twin.Start();
    httplib::Client http("127.0.0.1", twin.http_port());
    http.Get("/sim/call");
    http.Get("/sim/call?queue=vendas");
    EXPECT_EQ(nlohmann::json::parse(http.Get("/sim/state")->body)["waiting"], state["waiting"]);
}

// Soak and performance scripts count the desktop's refreshes here, so only
// script requests may count, each under its own name.
TEST_F(WebServiceTest, StatsCountScriptRequestsButNotControlRequests) {
    // Two requests to one script under different ramals count together, giving 2 for
    // cxGetAtendInfo.php.
    Script("cxGetAtendInfo.php?ramal=2001");
    Script("cxGetAtendInfo.php?ramal=2002");
    Script("cxListaPausa.php");
    // Neither /sim/state nor /sim/stats is a script, so exactly two script names are expected.
    Get("/sim/state");
    const auto stats = nlohmann::json::parse(Get("/sim/stats")->body);
    const auto& atend = stats["scripts"]["cxGetAtendInfo.php"];
    EXPECT_EQ(atend["requests"], 2);
    EXPECT_GT(atend["first"].get<double>(), 1.6e9);  // seconds since the epoch
    // first is taken at the earlier request, so it never exceeds latest.
    EXPECT_LE(atend["first"].get<double>(), atend["latest"].get<double>());
    EXPECT_EQ(stats["scripts"]["cxListaPausa.php"]["requests"], 1);
    EXPECT_EQ(stats["scripts"].size(), 2u);
    // No /sim/noise request was made, so the noise counter stays at 0.
    EXPECT_EQ(stats["noise_events"], 0);
}

// Passwords travel percent-encoded; "+" must stay a plus, never become a space.
TEST(WebServiceConfig, AConfigFileIsUsedAndPlusStaysPlus) {
    const std::string path = ::testing::TempDir() + "sim_config_plus.json";
    // One queue and one agent whose password holds both a plus and a space, plus an empty pause
    // list.
    std::ofstream(path) << R"({"ami_users":[{"user":"u","secret":"s"}],
        "queues":[{"name":"geral","dacs":["4000"]}],
        "agents":[{"code":"7","password":"a+b c","name":"Zé","ramal":"300","queues":["geral"]}],
        "pauses":[]})";
    SimOptions o = TestOptions();
    o.config_path = path;
    Simulator sim(o);
    sim.Start();
    httplib::Client http("127.0.0.1", sim.http_port());
    const std::string base(kScriptBase);
    // Both a raw "+" and "%2B" match the stored password, while "%20" in the plus's place fails,
    // so "+" is never read as a space.
    EXPECT_EQ(http.Get((base + "cxGetLogin.php?agente=7&senha=a+b%20c").c_str())->body, "true");
    EXPECT_EQ(http.Get((base + "cxGetLogin.php?agente=7&senha=a%2Bb%20c").c_str())->body, "true");
    EXPECT_EQ(http.Get((base + "cxGetLogin.php?agente=7&senha=a%20b%20c").c_str())->body, "false");
    // The empty pause list from the file replaces the five pauses the default configuration gives.
    EXPECT_EQ(http.Get((base + "cxListaPausa.php").c_str())->body, "[]");
    // The temporary file is removed only when every step above ran; an ASSERT or crash earlier
    // leaves it behind.
    std::remove(path.c_str());
}

}  // namespace
}  // namespace daduzo::sim
