// daduzo-check, run as a process, against a real Asterisk with the deployed
// AMI user and a recording web service (or daduzo-server): all good, and each
// fault in one line.
#include <httplib.h>
#include <sys/wait.h>

#include <asio.hpp>
#include <cstdio>
#include <functional>
#include <thread>

#include "asterisk_fixture.h"
#include "server_process.h"

namespace daduzo::testing {
namespace {

struct CheckRun {
    int exit_code = -1;
    std::string out;

    std::string LastLine() const {
        const auto end = out.find_last_not_of('\n');
        if (end == std::string::npos) return {};
        const auto start = out.rfind('\n', end);
        return out.substr(start == std::string::npos ? 0 : start + 1,
                          end - (start == std::string::npos ? 0 : start + 1) + 1);
    }

    std::vector<std::string> Fails() const {
        std::vector<std::string> lines;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);) {
            if (line.starts_with("  FAIL")) lines.push_back(line);
        }
        return lines;
    }
};

class CheckTool : public RealAsterisk {
  protected:
    void SetUp() override {
        RealAsterisk::SetUp();
        if (!HasFatalFailure()) web_->SetHandler(Lists);
    }

    // The fixture's web service, with the list answers the check reads too.
    static HttpReply Lists(const RecordedRequest& r) {
        const std::string script = r.path.substr(r.path.rfind('/') + 1);
        if (script == "cxListaFilaAgente.php")
            return HttpReply::Ok(R"([{"agente":"Agent/1001","fila":"suporte"}])");
        if (script == "cxGetAgente.php") return HttpReply::Ok("Ana Souza");
        if (script == "cxListaAtendRamal.php") return HttpReply::Ok("[]");
        return WebService(r);
    }

    // config.ini for `user`, the web service on `web_port`, each line passed
    // through `edit` (an empty result drops it).
    std::string WriteConfig(const std::string& user, const std::string& secret, int web_port,
                            const std::function<std::string(const std::string&)>& edit = {}) {
        const Key16 key = DefaultKey();
        const std::string lines[] = {
            std::string("Ramal:=") + kRamal,
            std::string("Canal:=") + kCanal,
            "Serv:=" + server_->address() + ":" + std::to_string(web_port),
            "UserSrv:=" + EncifraTexto(user, key),
            "PassSrv:=" + EncifraTexto(secret, key),
        };
        std::ostringstream out;
        for (std::string line : lines) {
            if (edit) line = edit(line);
            if (!line.empty()) out << line << "\r\n";
        }
        const auto path = dir_ / "config.ini";
        std::ofstream(path, std::ios::binary) << out.str();
        return path.string();
    }

    // Runs the check listening `wait` s; `meanwhile` runs once, a second
    // after the start, while it listens.
    CheckRun Check(const std::string& config, int wait = 4,
                   const std::function<void()>& meanwhile = {}, const std::string& options = "") {
        std::thread side;
        if (meanwhile) {
            side = std::thread([meanwhile] {
                std::this_thread::sleep_for(std::chrono::seconds(1));
                meanwhile();
            });
        }
        CheckRun run;
        const std::string command = std::string(DADUZO_CHECK_TOOL) + " --ami-host " +
                                    server_->address() + " --wait " + std::to_string(wait) + " " +
                                    options + " " + config + " 2>&1";
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char buffer[4096];
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
                run.out.append(buffer, n);
            const int status = ::pclose(pipe);
            run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (side.joinable()) side.join();
        return run;
    }

    void Originate(const std::string& channel, const std::string& context, const std::string& exten,
                   const std::string& caller) {
        driver_->Action("Originate", {{"Channel", channel},
                                      {"Context", context},
                                      {"Exten", exten},
                                      {"Priority", "1"},
                                      {"CallerID", caller},
                                      {"Async", "true"}});
    }
    // What an agent's morning makes the server say: the agent logs in at the
    // desk (the web service adds the agent's queue member, as daduzo-server
    // does, and the phone dials *9 and the code in the phones' context,
    // ramais, as the guide wires it), and the server tells the workstations
    // the extension changed.
    void AgentLogsIn() {
        driver_->Action("QueueAdd", {{"Queue", "suporte"},
                                     {"Interface", "Local/1001@agentes/n"},
                                     {"MemberName", "Ana Souza"},
                                     {"StateInterface", "Agent:1001"}});
        Originate("Local/2001@telefones", "ramais", "*91001", "Ana <2001>");
        driver_->Action("Originate", {{"Channel", "Local/2001@daduzo-atualiza"},
                                      {"Application", "Wait"},
                                      {"Data", "1"},
                                      {"Async", "true"}});
    }
};

TEST_F(CheckTool, TheDeployedUserPassesEveryCheck) {
    const CheckRun run =
        Check(WriteConfig(kAmiUser, kAmiSecret, web_->port()), 4, [this] { AgentLogsIn(); });
    EXPECT_EQ(run.exit_code, 0) << run.out;
    EXPECT_TRUE(run.Fails().empty()) << run.out;
    for (const char* expected :
         {"login                   accepted for user \"daduzo\" (Asterisk Call Manager/",
          "ping                    answered", "ok    read class \"call\"",
          "ok    read class \"dialplan\"", "agent 1001's login among them",
          "ok    read class \"user\"", "logoff                  the server said goodbye",
          "cxGetAtendInfo.php      ramal=2001 answered: login Logado, agent 1001 (Ana Souza)"}) {
        EXPECT_NE(run.out.find(expected), std::string::npos) << expected << "\n" << run.out;
    }
    for (const auto& r : web_->Requests()) {
        const std::string script = r.path.substr(r.path.rfind('/') + 1);
        EXPECT_TRUE(script.starts_with("cxGet") || script.starts_with("cxLista")) << script;
    }
    EXPECT_EQ(run.LastLine(), "Everything the program needs works.") << run.out;
}

// The same check with daduzo-server as the web service: the agent logs in
// through it (it calls the extension into the agent login), and every read
// class and every read-only script is confirmed.
TEST_F(CheckTool, TheDeployedUserPassesEveryCheckAgainstDaduzoServer) {
    ServerProcess daduzo_server(server_->folder() / "servidor", server_->address(),
                                "Local/{ramal}@telefones");
    std::string why;
    ASSERT_TRUE(daduzo_server.Provision(&why)) << why;
    ASSERT_TRUE(daduzo_server.Start(&why)) << why;
    std::string login_reply;
    const CheckRun run = Check(
        WriteConfig(kAmiUser, kAmiSecret, daduzo_server.port()), 10,
        [&] {
            httplib::Client web(server_->address(), daduzo_server.port());
            web.set_read_timeout(10);
            const auto reply = web.Get(
                "/phpagi20/zerovEvivEderu/"
                "loginAgenteCTI.php?fila=suporte|vendas&ramal=2001&agente=1001&senha=1234&"
                "originate=1");
            login_reply = reply ? reply->body : "no answer";
        },
        "--agent 1001");
    EXPECT_EQ(run.exit_code, 0) << run.out << "\nlogin: " << login_reply << "\n"
                                << daduzo_server.Log();
    EXPECT_TRUE(run.Fails().empty()) << run.out;
    EXPECT_EQ(run.LastLine(), "Everything the program needs works.")
        << run.out << "\nlogin: " << login_reply;
}

// A quiet server cannot show whether the classes arrive: nothing fails, and
// the last line says what is not confirmed and how to confirm it.
TEST_F(CheckTool, AQuietServerLeavesTheReadClassesUnconfirmed) {
    const CheckRun run = Check(WriteConfig(kAmiUser, kAmiSecret, web_->port()), 2);
    EXPECT_EQ(run.exit_code, 0) << run.out;
    EXPECT_TRUE(run.Fails().empty()) << run.out;
    EXPECT_EQ(run.out.find("Everything the program needs works"), std::string::npos) << run.out;
    const std::string last = run.LastLine();
    EXPECT_TRUE(
        last.starts_with("Nothing failed, but 3 things are not confirmed: AMI read class "
                         "\"call\" - "))
        << run.out;
    for (const char* expected :
         {"AMI read class \"dialplan\" - with agent 1001 logged off, run daduzo-check --agent "
          "1001 --wait 60 and log the agent in at the desk of extension 2001 within its first "
          "50 s",
          "AMI read class \"user\" - run it while the server raises UserEvent DaduzoUpdate"}) {
        EXPECT_NE(last.find(expected), std::string::npos) << expected << "\n" << run.out;
    }
}

// The deployed user with dialplan left out: behind its event filters nothing
// shows the class is missing, until an agent logs in while the check listens.
TEST_F(CheckTool, TheDeployedUserWithoutDialplanIsCaughtByAnAgentsLogin) {
    // Asterisk makes the agent available 5 s after the login, 1 s into the listening.
    const CheckRun run = Check(
        WriteConfig("filtrado-sem-dialplan", "teste", web_->port()), 8, [this] { AgentLogsIn(); },
        "--agent 1001");
    EXPECT_EQ(run.exit_code, 1) << run.out;
    const auto fails = run.Fails();
    ASSERT_EQ(fails.size(), 1u) << run.out;
    EXPECT_NE(fails[0].find("read class \"dialplan\""), std::string::npos) << run.out;
    EXPECT_NE(fails[0].find("missing: agent 1001 logged in while it listened (Agent:1001 became "
                            "available in QueueStatus) but no Newexten with AgentLogin arrived"),
              std::string::npos)
        << run.out;
    EXPECT_NE(fails[0].find("add dialplan to the user's read classes in manager.conf"),
              std::string::npos)
        << run.out;
}

TEST_F(CheckTool, EachFaultIsOneClearLine) {
    int closed = 0;
    {
        asio::io_context io;
        asio::ip::tcp::acceptor a(io, {asio::ip::make_address(server_->address()), 0});
        closed = a.local_endpoint().port();
    }
    struct Case {
        const char* name;
        std::string secret;
        int web_port;
        std::function<std::string(const std::string&)> edit;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"wrong secret",
         "senha-errada",
         web_->port(),
         {},
         "login                   refused by the server at " + server_->address() +
             ":5038: Authentication failed"},
        {"stopped web service",
         kAmiSecret,
         closed,
         {},
         "cxGetAtendInfo.php      no answer from http://" + server_->address() + ":" +
             std::to_string(closed) + "/phpagi20/zerovEvivEderu/cxGetAtendInfo.php?ramal=2001: "},
        {"missing key", kAmiSecret, web_->port(),
         [](const std::string& l) { return l.starts_with("Ramal:=") ? "" : l; },
         "Ramal                   missing - the agent's extension"},
        {"damaged credential", kAmiSecret, web_->port(),
         [](const std::string& l) { return l.starts_with("PassSrv:=") ? l + " " : l; },
         "PassSrv                 does not decipher: 1 space after the value; delete it (the "
         "program reads everything after \":=\" to the end of the line)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CheckRun run = Check(WriteConfig(kAmiUser, c.secret, c.web_port, c.edit), 1);
        EXPECT_EQ(run.exit_code, 1) << run.out;
        const auto fails = run.Fails();
        ASSERT_EQ(fails.size(), 1u) << run.out;
        EXPECT_NE(fails[0].find(c.expected), std::string::npos) << run.out;
    }
}

// A user that cannot read the dialplan class never sees the agent's login:
// a call that begins without any dialplan event gives it away.
TEST_F(CheckTool, AMissingDialplanClassIsNamed) {
    const CheckRun run = Check(WriteConfig("sem-dialplan", "teste", web_->port()), 4, [this] {
        // Through the trunk's context, as the guide wires the inbound route.
        CallFromCustomer(*driver_, "11987654321", "40040001");
    });
    EXPECT_EQ(run.exit_code, 1) << run.out;
    const auto fails = run.Fails();
    ASSERT_EQ(fails.size(), 1u) << run.out;
    EXPECT_NE(fails[0].find("read class \"dialplan\""), std::string::npos) << run.out;
    EXPECT_NE(fails[0].find("missing: a call began but no dialplan event arrived; needed by the "
                            "agent-login rule"),
              std::string::npos)
        << run.out;
}

}  // namespace
}  // namespace daduzo::testing
