// The web front over real HTTP, as the desk calls it, against an in-memory
// Telephony and a real directory file.
#include "server/web_front.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <mutex>

#include "server/server_scripts.h"
#include "server/sqlite_directory.h"
#include "server_files.h"
#include "service/script_answer.h"
#include "support/fake_telephony.h"

namespace daduzo::server {
namespace {

using testing::FakeTelephony;
using testing::TempFolder;

// Fixed clock for the scripts. Every duration below is kNow minus a stored instant: paused_since =
// kNow - 75 reads as 75, a call started at kNow - 42 reads as 42.
constexpr std::int64_t kNow = 1'700'000'000;

// Each test gets a temporary directory file, an in-memory telephony and a WebFront serving the
// scripts over a real socket. Members are declared in dependency order, and front_ comes after
// everything it uses, so it is destroyed first.
class WebFrontTest : public ::testing::Test {
  protected:
    WebFrontTest() {
        // The centre's data is written to the directory file before the server starts taking
        // requests.
        testing::ProvisionCentre(db_path_);
        Start("127.0.0.1", AllowList::Loopback());
    }

    // Restartable, so a test can rebind to another host and allow list. The old server is released
    // before the new one is built. Port 0 lets the system pick a free port, which Get reads back
    // through port().
    void Start(const std::string& host, AllowList allow) {
        front_.reset();
        front_ = std::make_unique<WebFront>(
            WebFront::Deps{scripts_, std::move(allow), [this](const std::string& line) {
                               std::lock_guard lock(log_mutex_);
                               log_.push_back(line);
                           }});
        front_->Start(host, 0);
        host_ = host;
    }

    struct Reply {
        int status = 0;
        std::string body;
    };
    // `script_and_query` goes on the wire exactly as written.
    Reply Get(const std::string& script_and_query) {
        // Each request uses a new client on the port the current server reports.
        httplib::Client http(host_, front_->port());
        // With URL encoding off, quotes, plus signs and raw %-escapes reach the server exactly as
        // the test spells them, which the hostile-input cases rely on.
        http.set_url_encode(false);
        const auto res = http.Get((std::string(service::kScriptBase) + script_and_query).c_str());
        // A transport failure comes back as status -1 with the error text as body, so it fails the
        // status check instead of crashing the test.
        if (!res) return {-1, httplib::to_string(res.error())};
        return {res->status, res->body};
    }

    // Returns a copy taken under the lock, so the caller can inspect it while the server keeps
    // writing.
    std::vector<std::string> Log() {
        std::lock_guard lock(log_mutex_);
        return log_;
    }

    // What the database holds, to show that a refused request changed nothing.
    std::string Stored() {
        // Opens its own connection on the same file the directory uses.
        sql::Database db(db_path_);
        std::string out;
        // Rows from the agent, queue and pause tables plus the row counts of calls and periods are
        // joined into one string, so any insert, update or delete shows up as a difference.
        auto rows = db.Prepare(
            "SELECT code || name || password_hash FROM agents UNION ALL "
            "SELECT agent || queue FROM agent_queues UNION ALL "
            "SELECT id || text FROM pause_reasons UNION ALL "
            "SELECT count(*) FROM calls UNION ALL SELECT count(*) FROM periods");
        while (rows.Step()) out += rows.Text(0) + "\n";
        // One line per row, so the before and after strings compare line for line.
        return out;
    }

    TempFolder folder_;
    std::string db_path_ = folder_.File("centre.db");
    SqliteDirectory directory_{{db_path_, {}}};
    FakeTelephony telephony_;
    // The scripts read time only through this clock, so every formatted hour and duration is
    // fixed.
    ServerScripts scripts_{{telephony_, directory_, [] { return kNow; }}};
    std::mutex log_mutex_;
    std::vector<std::string> log_;
    std::unique_ptr<WebFront> front_;
    std::string host_;
};

// A logged-in, paused, automatic agent in a call. It yields pausa!S!2!75: reason 2 is its id in
// the pause list, and 75 s have passed since kNow - 75. It also yields tipo_atendimento!1,
// binatime!42 and a queue list ending in a bar.
ExtensionView AnaAt2001() {
    ExtensionView v;
    v.agente = "1001";
    v.logged_in = true;
    v.paused = true;
    v.pause_reason = "Café";
    v.paused_since = kNow - 75;
    v.automatic = true;
    v.queues = {"suporte", "vendas"};
    v.call = CallView{"11987654321", "suporte", false, false, kNow - 42, "40043001", ""};
    return v;
}

TEST_F(WebFrontTest, StatusAnswerComesFromTelephonyAndTheDirectory) {
    telephony_.SetExtension("2001", AnaAt2001());
    EXPECT_EQ(Get("cxGetAtendInfo.php?ramal=2001").body,
              "login!Logado\r\nmembername!Ana Souza!Agent/1001\r\npausa!S!2!75\r\n"
              "tipo_atendimento!1\r\nbina!11987654321!suporte\r\nbinadac!40043001\r\n"
              "binatime!42\r\nconsulta!\r\nlistafila!suporte|vendas|\r\n");

    // A manual agent whose call still rings. The queue gets the suffix " chamando", and binatime
    // stays empty because no answer time exists yet.
    ExtensionView ringing;
    ringing.agente = "1002";
    ringing.logged_in = true;
    ringing.automatic = false;
    ringing.queues = {"suporte"};
    ringing.call = CallView{"1133334444", "suporte", true, false, 0, "40043001", ""};
    telephony_.SetExtension("2002", ringing);
    EXPECT_EQ(Get("cxGetAtendInfo.php?ramal=2002").body,
              "login!Logado\r\nmembername!Jo\xe3o Concei\xe7\xe3o!Agent/1002\r\npausa!N!!\r\n"
              "tipo_atendimento!0\r\nbina!1133334444!suporte chamando\r\nbinadac!40043001\r\n"
              "binatime!\r\nconsulta!\r\nlistafila!suporte|\r\n");

    ExtensionView gone;  // an agent Asterisk knows but the directory does not, logged out
    gone.agente = "7777";
    gone.paused = true;
    gone.pause_reason = "Café";
    gone.queues = {"suporte"};
    telephony_.SetExtension("2003", gone);
    // The agent is logged out, so the stored pause and queues are ignored and the bina fields are
    // empty. The name is empty because 7777 is not in the directory. automatic is left at its
    // default, which the answer shows as 1.
    EXPECT_EQ(Get("cxGetAtendInfo.php?ramal=2003").body,
              "login!Deslogado\r\nmembername!!Agent/7777\r\npausa!N!!\r\ntipo_atendimento!1\r\n"
              "bina!!\r\nbinadac!\r\nbinatime!\r\nconsulta!\r\nlistafila!\r\n");
}

TEST_F(WebFrontTest, ListsAndTextsInTheDesksFormats) {
    // Two calls 100 s apart. The list shows the later one first: kNow + 100 formats as 22:15:00,
    // 100 s after 22:13:20. Durations come back as strings, and dac and fila are empty when none
    // was stored.
    directory_.AddCall({"2001", "1001", kNow, 45, "40043001", "suporte", "11988887777"});
    directory_.AddCall({"2001", "1001", kNow + 100, 30, "", "", "1133334444"});
    // The answer lists the queues in its own order, not the order given here.
    telephony_.SetWaiting({{"vendas", 0}, {"suporte", 2}});
    struct Case {
        const char* request;
        const char* answer;
    };
    // A password with "+" and its escaped form s3nh%40%2Bx decode to the same value, so a literal
    // plus is not read as a space.
    const Case cases[] = {
        {"cxListaFilaAgente.php?agente=Agent/1001",
         R"([{"agente":"Agent/1001","fila":"suporte"},{"agente":"Agent/1001","fila":"vendas"}])"},
        {"cxListaFilaAgente.php?agente=Agent/9999", "[]"},
        {"cxGetAgente.php?agente=Agent/1002", "Jo\xe3o Concei\xe7\xe3o"},
        {"cxGetAgente.php?agente=Agent/9999", ""},
        {"cxListaPausa.php",
         R"([{"id":1,"descricao":"Almo\u00e7o"},{"id":2,"descricao":"Caf\u00e9"}])"},
        {"cxGetPendencia.php", "suporte(2) vendas(0)"},
        {"cxListaAtendRamal.php?ramal=2001",
         R"([{"hora":"22:15:00","duracao":"30","dac":"","fila":"","numero":"1133334444"},)"
         R"({"hora":"22:13:20","duracao":"45","dac":"40043001","fila":"suporte","numero":"11988887777"}])"},
        {"cxListaAtendRamal.php?ramal=2002", "[]"},
        {"cxGetLogin.php?agente=1001&senha=1234", "true"},
        {"cxGetLogin.php?agente=1002&senha=s3nh@+x", "true"},  // "+" stays a plus
        {"cxGetLogin.php?agente=1002&senha=s3nh%40%2Bx", "true"},
        {"cxGetLogin.php?agente=1001&senha=4321", "false"},
        {"cxGetLogin.php?agente=9999&senha=1234", "false"},
        {"cxGetLogin.php?agente=1001&senha=", "false"},
    };
    // Each read-only script answers 200 even when nothing matches, giving "[]", an empty name or
    // "false".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        const Reply r = Get(c.request);
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.body, c.answer);
    }
    // Reads never send a command to telephony.
    EXPECT_TRUE(telephony_.commands().empty());
}

TEST_F(WebFrontTest, CommandsReachTelephonyWithCheckedValues) {
    ExtensionView manual;
    manual.agente = "1002";
    manual.automatic = false;
    // Extension 2002 is set to manual answering. Its login is expected to end in "manual", while
    // the login at 2001, which has no view set, ends in "auto".
    telephony_.SetExtension("2002", manual);
    // %2A and %23 are the escaped * and #. pausa=0 turns the pause off whatever motivoPausa and
    // fila hold. motivoPausa=1 is sent as that reason's text from the pause list. A
    // Local/agent@agentes-dial channel, in either case, dials for that agent.
    const char* requests[] = {
        "loginAgenteCTI.php?fila=suporte|vendas&ramal=2001&agente=1001&senha=1234&originate=1",
        "loginAgenteCTI.php?fila=suporte&ramal=2002&agente=1002&senha=s3nh%40%2Bx&originate=1",
        "pausaAgenteCTI.php?fila=suporte|vendas&agente=1001&pausa=1&motivoPausa=1",
        "pausaAgenteCTI.php?fila=suporte|vendas&agente=1001&pausa=0&motivoPausa=-1",
        "pausaAgenteCTI.php?fila=&agente=1001&pausa=0&motivoPausa=2",
        "cxGetAtendAutomatico.php?agente=1001&canal=SIP/2001",
        "cxSetCommand.php?command=%2A21003%23&canal=2001",
        "cxSetCommand.php?command=%23&canal=2001",
        "cxSetCommand.php?command=%2A0&canal=2001",
        "cxSetLigacao.php?numero=1133334444&canal=local/1001@agentes-dial",
        "cxSetLigacao.php?numero=%2A98&canal=Local/1001@agentes-dial",
        "logOffAgenteCTI.php?agente=1001",
    };
    for (const char* request : requests) {
        SCOPED_TRACE(request);
        const Reply r = Get(request);
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.body, "OK");
    }
    // One command per request, in request order, carrying the decoded and checked values.
    EXPECT_EQ(telephony_.commands(),
              (std::vector<std::string>{"Login 1001 2001 suporte|vendas auto",
                                        "Login 1002 2002 suporte manual", "Pause 1001 on Almoço",
                                        "Pause 1001 off", "Pause 1001 off", "ToggleAnswerMode 1001",
                                        "Command *21003# 2001", "Command # 2001", "Command *0 2001",
                                        "Dial 1001 1133334444", "Dial 1001 *98", "Logoff 1001"}));
}

TEST_F(WebFrontTest, HostileAndMalformedValuesAreRefusedAndChangeNothing) {
    // Snapshot taken before any refused request and compared at the end.
    const std::string before = Stored();
    const std::string login = "loginAgenteCTI.php?originate=1&";
    struct Case {
        std::string request;
        int status;
        std::string body;  // part of the answer
    };
    // Bodies are matched as substrings. A wrong or unknown password gives 403; a malformed value
    // gives 400. 17 digits is already too long for a ramal, 129 characters for a password, and a
    // 3000-character query gets 414. cxSetCommand refuses *9, *2abc# and *21234 without its
    // closing #, and needs a bare extension as canal, unlike cxGetAtendAutomatico.
    const Case cases[] = {
        {"cxGetAtendInfo.php?ramal=2001'%20OR%20'1'='1", 400, "ERRO: Ramal inv\xe1lido."},
        {"cxGetAtendInfo.php?ramal=" + std::string(17, '1'), 400, "Ramal inv"},
        {"cxGetAtendInfo.php?ramal=%00", 400, "Ramal inv"},
        {"cxGetAtendInfo.php?ramal=-1", 400, "Ramal inv"},
        {"cxGetAtendInfo.php", 400, "ERRO: par\xe2metro ramal ausente."},
        {"cxGetAgente.php?agente=Agent/1001;DROP%20TABLE%20agents", 400, "Agente inv"},
        {"cxListaFilaAgente.php?agente=Agent%2G1001", 400, "ERRO: consulta com codifica"},
        {"cxListaFilaAgente.php?agente=%", 400, "codifica"},
        {"cxListaAtendRamal.php?ramal=2001%25", 400, "Ramal inv"},
        {login + "fila=suporte&ramal=2001&agente=1001&senha=errada", 403, "Senha n\xe3o confere."},
        {login + "fila=suporte&ramal=2001&agente=9999&senha=1234", 403, "Senha n\xe3o confere."},
        {login + "fila=suporte&ramal=2001&agente=1001'--&senha=1234", 400, "Agente inv"},
        {login + "fila=cobranca&ramal=2001&agente=1001&senha=1234", 400,
         "Fila cobranca n\xe3o pertence ao agente."},
        {login + "fila=suporte|suporte&ramal=2001&agente=1001&senha=1234", 400, "Lista de filas"},
        {login + "fila=suporte%0d%0aAction:%20Originate&ramal=2001&agente=1001&senha=1234", 400,
         "Lista de filas"},
        {login + "fila=&ramal=2001&agente=1001&senha=1234", 400, "Nenhuma fila"},
        {login + "fila=suporte&ramal=2001%0a&agente=1001&senha=1234", 400, "Ramal inv"},
        {login + "fila=suporte&ramal=2001&agente=1001&senha=" + std::string(200, 'x'), 400,
         "Senha inv"},
        {login + "fila=suporte&ramal=2001&agente=1001&senha=12%0d34", 400, "Senha inv"},
        {login + "fila=suporte&ramal=2001&agente=1001", 400, "senha ausente"},
        {"cxGetLogin.php?agente=1001'--&senha=x", 400, "Agente inv"},
        {"cxGetLogin.php?agente=1001&senha=" + std::string(129, 'x'), 400, "Senha inv"},
        {"logOffAgenteCTI.php?agente=9999", 400, "Agente desconhecido."},
        {"logOffAgenteCTI.php?agente=1001%20OR%201=1", 400, "Agente inv"},
        {"logOffAgenteCTI.php?agente=", 400, "Agente inv"},
        {"pausaAgenteCTI.php?fila=suporte&agente=1001&pausa=2&motivoPausa=1", 400,
         "Valor de pausa inv"},
        {"pausaAgenteCTI.php?fila=suporte&agente=1001&pausa=1&motivoPausa=99", 400,
         "Motivo de pausa inv"},
        {"pausaAgenteCTI.php?fila=suporte&agente=1001&pausa=1&motivoPausa=1;DELETE", 400,
         "Motivo de pausa inv"},
        {"pausaAgenteCTI.php?fila=suporte&agente=1001&pausa=1&motivoPausa=-1", 400,
         "Motivo de pausa inv"},
        {"pausaAgenteCTI.php?fila=x|y%20z&agente=1001&pausa=0&motivoPausa=-1", 400,
         "Lista de filas"},
        {"cxGetAtendAutomatico.php?agente=", 400, "Agente inv"},
        {"cxSetCommand.php?command=%2A9&canal=2001", 400, "Comando inv"},
        {"cxSetCommand.php?command=%2A2abc%23&canal=2001", 400, "Comando inv"},
        {"cxSetCommand.php?command=%2A21234&canal=2001", 400, "Comando inv"},
        {"cxSetCommand.php?command=%2A0&canal=SIP/2001", 400, "Canal inv"},
        {"cxSetCommand.php?command=%2A0&canal=2001%0d%0aAction:%20Hangup", 400, "Canal inv"},
        {"cxSetLigacao.php?numero=11;rm&canal=local/1001@agentes-dial", 400, "N\xfamero inv"},
        {"cxSetLigacao.php?numero=" + std::string(33, '1') + "&canal=local/1001@agentes-dial", 400,
         "N\xfamero inv"},
        {"cxSetLigacao.php?numero=1133334444&canal=local/1001@outro", 400, "Canal inv"},
        {"cxSetLigacao.php?numero=1133334444&canal=local/9999@agentes-dial", 400,
         "Agente desconhecido."},
        {"cxNaoExiste.php", 404, "ERRO: script desconhecido."},
        {"cxGetAtendInfo.php?ramal=2001&x=" + std::string(3000, 'a'), 414, "ERRO:"},
    };
    for (const auto& c : cases) {
        // The trace is cut to 120 characters so the very long cases stay readable.
        SCOPED_TRACE(c.request.substr(0, 120));
        const Reply r = Get(c.request);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.body.find(c.body), std::string::npos) << r.body;
    }
    // Nothing reached telephony, and the file holds exactly what it held before.
    EXPECT_TRUE(telephony_.commands().empty());
    EXPECT_EQ(Stored(), before);
}

TEST_F(WebFrontTest, ARequestFromOutsideTheDeskNetworksIsRefusedBeforeAnythingElse) {
    // The client's address on loopback is 127.0.0.1; only 127.0.0.9 may ask.
    Start("127.0.0.2", AllowList({*ParseNetwork("127.0.0.9/32")}));
    // The list includes an unknown script and a bad escape, which would otherwise get 404 and 400.
    // All four getting 403 shows the address check runs first.
    for (const char* request :
         {"cxGetAtendInfo.php?ramal=2001", "cxNaoExiste.php", "cxGetAgente.php?agente=%",
          "loginAgenteCTI.php?fila=suporte&ramal=2001&agente=1001&senha=1234&originate=1"}) {
        SCOPED_TRACE(request);
        const Reply r = Get(request);
        EXPECT_EQ(r.status, 403);
        EXPECT_EQ(r.body, "ERRO: Acesso negado.");
    }
    EXPECT_TRUE(telephony_.commands().empty());

    // Allowing the client's own address lets the same host setup answer normally.
    Start("127.0.0.2", AllowList({*ParseNetwork("127.0.0.1/32")}));
    EXPECT_EQ(Get("cxGetPendencia.php").status, 200);
}

TEST_F(WebFrontTest, WhileAsteriskIsAwayCommandsFailButTheStatusStillAnswers) {
    telephony_.SetAmiUp(false);
    telephony_.SetExtension("2001", AnaAt2001());
    const Reply login =
        Get("loginAgenteCTI.php?fila=suporte&ramal=2001&agente=1001&senha=1234&originate=1");
    // With the AMI link down, a command still gets HTTP 200, and the error travels in the body.
    EXPECT_EQ(login.status, 200);
    EXPECT_EQ(login.body, "ERRO: Sem conex\xe3o com o Asterisk; tente de novo em instantes.");
    EXPECT_EQ(Get("cxSetCommand.php?command=%2A0&canal=2001").body, login.body);
    EXPECT_TRUE(telephony_.commands().empty());
    // The status and the pause list send no command, so they keep answering.
    EXPECT_NE(Get("cxGetAtendInfo.php?ramal=2001").body.find("login!Logado"), std::string::npos);
    EXPECT_EQ(Get("cxListaPausa.php").status, 200);

    // A command Asterisk refuses passes its reason on.
    telephony_.SetAmiUp(true);
    telephony_.SetResult(CommandResult::Error("Agente não está logado."));
    // The refusal text is passed on with "ERRO: " in front.
    EXPECT_EQ(Get("logOffAgenteCTI.php?agente=1001").body, "ERRO: Agente n\xe3o est\xe1 logado.");
}

TEST_F(WebFrontTest, TheLogNamesCommandsAndRefusalsButNeverAPassword) {
    Get("loginAgenteCTI.php?fila=suporte&ramal=2001&agente=1001&senha=1234&originate=1");
    Get("loginAgenteCTI.php?fila=suporte&ramal=2001&agente=1001&senha=Segredo99&originate=1");
    Get("cxGetLogin.php?agente=1001&senha=Segredo99");
    Get("cxGetAtendInfo.php?ramal=bad%0aline");
    const auto log = Log();
    // At least three lines are expected, and only the first two are checked: the two logins in
    // order. The fourth request carries an encoded line feed in ramal.
    ASSERT_GE(log.size(), 3u);
    EXPECT_NE(log[0].find("loginAgenteCTI.php 200 OK"), std::string::npos) << log[0];
    EXPECT_NE(log[1].find("loginAgenteCTI.php 403 ERRO: Senha não confere."), std::string::npos)
        << log[1];
    // No line may hold either password or a line feed, so a value from a request cannot start a
    // new log line.
    for (const auto& line : log) {
        EXPECT_EQ(line.find("1234"), std::string::npos) << line;
        EXPECT_EQ(line.find("Segredo99"), std::string::npos) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace daduzo::server
