// daduzo-check end to end: the installed program's check, run as a process
// against the simulated call centre on ephemeral ports.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <asio.hpp>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bridge/bridge.h"
#include "bridge/broker_users.h"
#include "bridge/nats_server_process.h"
#include "core/cipher.h"
#include "simulator.h"

namespace daduzo {
namespace {

// The result of one run of the check: `exit_code` stays -1 when the process could not be started
// or did not exit normally, and `out` holds its standard output and standard error merged.
struct CheckRun {
    int exit_code = -1;
    std::string out;

    // Returns the verdict lines of the given kind, which the check indents by two spaces. For
    // example, `Lines("FAIL")` keeps "  FAIL  login ..." and skips any line that does not begin
    // with exactly two spaces and then that word.
    std::vector<std::string> Lines(const std::string& verdict) const {
        std::vector<std::string> lines;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);) {
            if (line.starts_with("  " + verdict)) lines.push_back(line);
        }
        return lines;
    }
};

// Runs daduzo-check with `args`; `meanwhile` runs on another thread until the
// check ends (to make traffic while it listens).
CheckRun RunCheck(const std::string& args, const std::function<void()>& meanwhile = {}) {
    // Shared by reference with the side thread. It must turn false before the join below, or the
    // join would wait forever.
    std::atomic<bool> running{true};
    std::thread side;
    if (meanwhile) {
        // The lambda holds `running` and `meanwhile` by reference. They stay alive because the
        // thread is joined before this function returns.
        side = std::thread([&] {
            while (running) {
                meanwhile();
                // There is a 200 ms pause between rounds, so a 3-second check sees a new round
                // about every 200 ms plus the time `meanwhile` itself takes.
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
        });
    }
    CheckRun run;
    // The trailing `2>&1` sends the tool's error messages into the same pipe, so usage errors and
    // FAIL lines alike end up in `out`.
    FILE* pipe = ::popen((std::string(DADUZO_CHECK_TOOL) + " " + args + " 2>&1").c_str(), "r");
    if (pipe != nullptr) {
        char buffer[4096];
        // Reads until `fread` returns 0, which is the end of the child's output. This blocks for
        // as long as the check runs.
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            run.out.append(buffer, n);
        }
        // `pclose` waits for the child. A child ended by a signal yields -1, the same value as a
        // failed `popen`.
        const int status = ::pclose(pipe);
        run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    running = false;
    if (side.joinable()) side.join();
    return run;
}

// Binding to port 0 lets the system pick a free port. The acceptor closes when this function
// returns, so the returned port is one nothing listens on, unless another process takes it in
// between.
unsigned short ClosedPort() {
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
    return acceptor.local_endpoint().port();
}

// The enciphered form that credential lines in config.ini hold, made with the default key.
std::string Stored(const std::string& plain) {
    return EncifraTexto(plain, DefaultKey());
}

class CheckTest : public ::testing::Test {
  protected:
    // Both ports are 0, so the simulator takes ephemeral ports, and the tests read them back
    // through `ami_port()` and `http_port()`. The fixed seed keeps each run the same.
    void StartSim(const std::string& sim_config = "") {
        sim::SimOptions options;
        options.ami_port = 0;
        options.http_port = 0;
        options.seed = 3;
        // Setting the minimum and maximum to the same value pins each of these durations to a
        // single number: 0 for the one pair and 3600 for the other.
        options.call_min_seconds = options.call_max_seconds = 0;
        options.timings.min_call_seconds = options.timings.max_call_seconds = 3600;
        // An empty string leaves the simulator on its built-in data. Otherwise the JSON is written
        // into the test's directory, which `SetUp` has already made, and passed by path.
        if (!sim_config.empty()) {
            const auto json = dir_ / "sim.json";
            std::ofstream(json) << sim_config;
            options.config_path = json.string();
        }
        sim_ = std::make_unique<sim::Simulator>(options);
        sim_->Start();
    }

    // The process id and the test name keep the directories of parallel or repeated runs apart.
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("daduzo_check_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        // `sim_` is null when a test never called `StartSim`.
        if (sim_) sim_->Stop();
        std::filesystem::remove_all(dir_);
    }

    // The simulator's config.ini with the web service's port in Serv, each
    // line passed through `edit` (an empty result drops the line).
    std::string WriteConfig(const std::function<std::string(const std::string&)>& edit = {}) {
        // `DADUZO_SIM_CONFIG_INI` is the simulator's stock config. The copy written below uses
        // "\r\n" line ends, and blank lines are dropped.
        std::ifstream in(DADUZO_SIM_CONFIG_INI, std::ios::binary);
        std::ostringstream out;
        for (std::string line; std::getline(in, line);) {
            // The `Serv` line is rewritten before `edit` runs, so an edit that matches "Serv:="
            // sees the live web port and can append to it or replace it.
            if (line.starts_with("Serv:=")) line = "Serv:=127.0.0.1:" + std::to_string(web_port());
            if (edit) line = edit(line);
            // An edit can also insert lines by returning text joined with "\r\n". The text is
            // written as one piece and splits into lines when read back.
            if (!line.empty()) out << line << "\r\n";
        }
        const auto path = dir_ / "config.ini";
        std::ofstream(path, std::ios::binary) << out.str();
        return path.string();
    }

    unsigned short web_port() const { return sim_->http_port(); }

    // The config path goes last as the positional CONFIG argument. A `wait` of 1 second suits the
    // tests that need no traffic.
    std::string Args(const std::string& config, int wait = 1) const {
        return "--ami-host 127.0.0.1 --ami-port " + std::to_string(sim_->ami_port()) + " --wait " +
               std::to_string(wait) + " " + config;
    }

    // A caller for the queue agent 1001 serves: a new channel and its dialplan.
    void Call() {
        // Sends one request and ignores the answer. The 5-second read timeout keeps the side
        // thread of `RunCheck` from hanging on a stalled simulator.
        httplib::Client web("127.0.0.1", web_port());
        web.set_read_timeout(5, 0);
        web.Get("/sim/call?queue=suporte&number=11999990000&dac=40043001");
    }

    std::filesystem::path dir_;
    std::unique_ptr<sim::Simulator> sim_;
};

TEST_F(CheckTest, AWorkingWorkstationPassesEveryCheck) {
    StartSim();
    // A 3-second wait with calls made meanwhile lets the check see call and dialplan events, so
    // both read classes can be confirmed rather than left open.
    const CheckRun run = RunCheck(Args(WriteConfig(), 3), [&] { Call(); });
    EXPECT_EQ(run.exit_code, 0) << run.out;
    EXPECT_TRUE(run.Lines("FAIL").empty()) << run.out;
    EXPECT_NE(run.out.find("Everything the program needs works."), std::string::npos);
    for (const char* expected :
         {"UserSrv                 deciphers to the AMI user \"daduzo\"",
          "login                   accepted for user \"daduzo\"",
          "ping                    answered", "read class \"call\"", "read class \"dialplan\"",
          "logoff                  the server",
          "cxGetAtendInfo.php      ramal=2001 answered: login Deslogado, agent 1001 (Ana Souza)",
          "cxListaPausa.php        answered: 5 pause reason(s)",
          "cxListaFilaAgente.php   agente=Agent/1001 answered: 2 queue(s)",
          "cxListaAtendRamal.php   ramal=2001 answered: 0 recent call(s)",
          "http://127.0.0.1/sim/ficha?fila=vendas&ramal=2001&bina=11987654321&dac=40043002"}) {
        EXPECT_NE(run.out.find(expected), std::string::npos) << expected << "\n" << run.out;
    }
    // "ok" here means the dialplan read class was confirmed by an event that actually arrived.
    EXPECT_NE(run.out.find("ok    read class \"dialplan\""), std::string::npos) << run.out;

    // Nothing was changed: the agent is still logged out and no command reached the server.
    httplib::Client web("127.0.0.1", web_port());
    // `stats["scripts"]` maps each web script the check called to its count. Any other script
    // would mean the check changed something.
    const auto stats = nlohmann::json::parse(web.Get("/sim/stats")->body);
    const std::set<std::string> read_only = {"cxGetAtendInfo.php", "cxGetPendencia.php",
                                             "cxListaPausa.php",   "cxListaFilaAgente.php",
                                             "cxGetAgente.php",    "cxListaAtendRamal.php"};
    // JSON object keys are unique. Equal sizes together with the membership test below therefore
    // mean the scripts hit are exactly these six.
    ASSERT_EQ(stats["scripts"].size(), read_only.size()) << stats.dump();
    for (const auto& [script, count] : stats["scripts"].items()) {
        EXPECT_TRUE(read_only.count(script)) << script << " in " << stats.dump();
    }
}

// What probably is not meant, but does not stop the program, is a warning.
TEST_F(CheckTest, DoubtfulSettingsAreWarningsNotFaults) {
    StartSim();
    // After the stock WebDac line (WebDac 1), this inserts: a key with a space before ":="; WebDac
    // 2 with no DAC; the same stock line again as WebDac 3, which shadows WebDac 1; WebDac 4 for
    // DAC 7 with no scheme; and a "+00" prefix.
    const CheckRun run = RunCheck(Args(WriteConfig([](const std::string& l) -> std::string {
        if (!l.starts_with("WebDac:=")) return l;
        return l + "\r\nramal :=2002\r\nWebDac:=|http://crm/x?b=%bina%\r\n" + l +
               "\r\nWebDac:=7|crm.example/%bina%\r\nPrefixoInternacional:=+00";
    })));
    // Every inserted line only draws a warning, so the exit status stays 0.
    EXPECT_EQ(run.exit_code, 0) << run.out;
    const auto warnings = run.Lines("warn");
    const char* expected[] = {
        "\"ramal :=2002\" sets nothing: no key matches",
        "WebDac 1 (DAC 40043002)  never used: a later WebDac line names the same DAC",
        "never used: no DAC before \"|\"",
        "crm.example/11987654321 (not an http or https address",
        "PrefixoInternacional    \"+00\" - what the \"+\" of a telephone link becomes: only its "
        "digits count, \"00\"",
    };
    // `any_of` makes the order of the warning lines irrelevant. Each expected text only has to
    // appear in some warn line.
    for (const char* text : expected) {
        EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(),
                                [&](const std::string& w) { return w.find(text) != w.npos; }))
            << text << "\n"
            << run.out;
    }
    // WebDac 3, the later copy of the duplicate, is the one the check resolves into a full link.
    EXPECT_NE(run.out.find("WebDac 3 (DAC 40043002)  http://127.0.0.1/sim/ficha?fila=vendas"),
              std::string::npos)
        << run.out;
}

// Each fault is one FAIL line that says what is wrong, and exit status 1.
TEST_F(CheckTest, EachFaultIsOneClearLine) {
    StartSim();
    // Taken once and captured by value, so the "stopped web service" case points `Serv` at a port
    // with no listener.
    const unsigned short closed = ClosedPort();
    struct Case {
        const char* name;
        std::function<std::string(const std::string&)> edit;
        std::string expected;
    };
    // Each case changes one line of config.ini and expects a substring of the single FAIL line it
    // causes.
    const std::vector<Case> cases = {
        {"wrong secret",
         [](const std::string& l) {
             // A value that deciphers correctly but holds the wrong secret, so only the login step
             // can fail.
             return l.starts_with("PassSrv:=") ? "PassSrv:=" + Stored("wrong") : l;
         },
         "FAIL  login                   refused by the server at 127.0.0.1:" +
             std::to_string(sim_->ami_port()) + ": Authentication failed"},
        {"stopped web service",
         [closed](const std::string& l) {
             return l.starts_with("Serv:=") ? "Serv:=127.0.0.1:" + std::to_string(closed) : l;
         },
         "FAIL  cxGetAtendInfo.php      no answer from http://127.0.0.1:" + std::to_string(closed) +
             "/phpagi20/zerovEvivEderu/cxGetAtendInfo.php?ramal=2001: "},
        {"missing key", [](const std::string& l) { return l.starts_with("Ramal:=") ? "" : l; },
         "FAIL  Ramal                   missing - the agent's extension"},
        {"damaged credential",
         [](const std::string& l) {
             // "!" is not a Base64 character, so deciphering fails before any login is tried.
             return l.starts_with("PassSrv:=") ? "PassSrv:=ZwGr8Dns!!" : l;
         },
         "FAIL  PassSrv                 does not decipher (Invalid Base64 Character): it is not "
         "a stored value (the plain text instead of its stored form?); make it again with "
         "\"daduzo-credentials encipher\" and write what it prints right after \":=\", with "
         "nothing after it on the line"},
        {"damaged user name",
         [](const std::string& l) { return l.starts_with("UserSrv:=") ? "UserSrv:=ZwGr" : l; },
         "FAIL  UserSrv                 does not decipher (Invalid file format): it is not a "
         "whole stored value (cut short when copied"},
        {"spaces around the user name",
         [](const std::string& l) {
             // One space is put before the stored value and two after it. The expected line counts
             // them as "1 space before" and "2 spaces after".
             return l.starts_with("UserSrv:=") ? "UserSrv:= " + Stored("daduzo") + "  " : l;
         },
         "FAIL  UserSrv                 does not decipher: 1 space before the value and 2 "
         "spaces after it; delete them"},
        {"a space inside the secret",
         [](const std::string& l) {
             // The space splits the Base64 text, which the check reports separately from other bad
             // characters.
             return l.starts_with("PassSrv:=") ? "PassSrv:=ZwGr 8DnsQ" : l;
         },
         "FAIL  PassSrv                 does not decipher (Invalid Base64 Character): it has a "
         "space inside"},
        {"a secret outside ASCII",
         [](const std::string& l) {
             // "\xE1" is a single byte above 127 in the plain text, so the value deciphers but is
             // not ASCII.
             return l.starts_with("PassSrv:=") ? "PassSrv:=" + Stored("senh\xE1") : l;
         },
         "FAIL  PassSrv                 deciphers, but holds characters outside ASCII, which the "
         "program sends to AMI as \"?\""},
        {"a value made with another key",
         [](const std::string& l) {
             // The control bytes "\x01\x02" give the deciphered-to-control-characters result that
             // this case expects for a value made with another key.
             return l.starts_with("PassSrv:=") ? "PassSrv:=" + Stored("a\x01\x02") : l;
         },
         "FAIL  PassSrv                 deciphers to text with control characters"},
    };
    // All cases share one simulator. Each run's `WriteConfig` overwrites the previous config.ini
    // in the same directory.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CheckRun run = RunCheck(Args(WriteConfig(c.edit)));
        EXPECT_EQ(run.exit_code, 1) << run.out;
        const auto fails = run.Lines("FAIL");
        // The ASSERT ends the whole loop at the first case that yields any number of FAIL lines
        // other than one.
        ASSERT_EQ(fails.size(), 1u) << run.out;
        EXPECT_NE(fails[0].find(c.expected), std::string::npos) << run.out;
    }
}

// A user whose read classes leave out dialplan misses the agent-login event.
TEST_F(CheckTest, AMissingReadClassIsNamed) {
    // The only AMI user reads "call,user" and not "dialplan". Queues, agent and pause are given so
    // the rest of the check still passes.
    StartSim(R"({"ami_users":[{"user":"daduzo","secret":"daduzo-sim","read":"call,user"}],
        "queues":[{"name":"suporte","dacs":["40043001"]}],
        "agents":[{"code":"1001","password":"1234","name":"Ana Souza","ramal":"2001",
                   "canal":"SIP/2001","queues":["suporte"]}],
        "pauses":[{"id":1,"description":"Almoço"}]})");
    // Calls must flow: the check can only name the missing class after it has seen a call begin
    // without any dialplan event.
    const CheckRun run = RunCheck(Args(WriteConfig(), 3), [&] { Call(); });
    EXPECT_EQ(run.exit_code, 1) << run.out;
    const auto fails = run.Lines("FAIL");
    ASSERT_EQ(fails.size(), 1u) << run.out;
    EXPECT_NE(fails[0].find("read class \"dialplan\""), std::string::npos) << run.out;
    EXPECT_NE(fails[0].find("missing: a call began but no dialplan event arrived; needed by the "
                            "agent-login rule (Newexten with Application AgentLogin): add dialplan "
                            "to the user's read classes in manager.conf"),
              std::string::npos)
        << run.out;
}

// A quiet server shows nothing of the read classes: nothing fails, but the
// last line names what is not confirmed and how to confirm it.
TEST_F(CheckTest, AQuietServerIsNeverAllGood) {
    // No calls are made, so no call or dialplan event can arrive during the 1-second wait.
    StartSim();
    const std::string config = WriteConfig();
    const CheckRun run = RunCheck(Args(config, 1));
    EXPECT_EQ(run.exit_code, 0) << run.out;
    EXPECT_TRUE(run.Lines("FAIL").empty()) << run.out;
    EXPECT_EQ(run.out.find("Everything the program needs works"), std::string::npos) << run.out;
    // Searching for '\n' from `size() - 2` skips the final newline. For example, with out =
    // "a\nb\n" (size 4), `rfind('\n', 2)` is 1 and `substr(2)` is "b\n". If there is no earlier
    // newline, npos + 1 wraps to 0 and the whole output is kept.
    const std::string last = run.out.substr(run.out.rfind('\n', run.out.size() - 2) + 1);
    EXPECT_TRUE(
        last.starts_with("Nothing failed, but 3 things are not confirmed: AMI read class "
                         "\"call\" - run daduzo-check --agent 1001 --wait 60 while a "
                         "call goes through the server"))
        << run.out;
    EXPECT_NE(last.find("AMI read class \"dialplan\" - with agent 1001 logged off"),
              std::string::npos)
        << run.out;

    // Runs the same config again, asking for JSON output.
    const CheckRun json_run = RunCheck("--json " + Args(config, 1));
    // With exceptions off, text that is not valid JSON gives a discarded value instead of
    // throwing.
    const auto json = nlohmann::json::parse(json_run.out, nullptr, false);
    ASSERT_FALSE(json.is_discarded()) << json_run.out;
    EXPECT_EQ(json["ok"], true);
    EXPECT_EQ(json["confirmed"], false);
    int open = 0;
    // `contains` yields a bool that adds as 0 or 1, so `open` counts the findings that carry a
    // "confirm" hint.
    for (const auto& f : json["findings"]) open += f.contains("confirm");
    EXPECT_EQ(open, 3) << json_run.out;
}

TEST_F(CheckTest, JsonForScripts) {
    StartSim();
    // Stored("x") deciphers cleanly but is not the simulator's secret, so the only failure is the
    // refused login.
    const std::string config = WriteConfig([](const std::string& l) {
        return l.starts_with("PassSrv:=") ? "PassSrv:=" + Stored("x") : l;
    });
    const CheckRun run = RunCheck("--json " + Args(config));
    EXPECT_EQ(run.exit_code, 1);
    const auto json = nlohmann::json::parse(run.out, nullptr, false);
    ASSERT_FALSE(json.is_discarded()) << run.out;
    EXPECT_EQ(json["ok"], false);
    EXPECT_EQ(json["failures"], 1);
    EXPECT_EQ(json["config"], config);
    bool refused = false;
    for (const auto& f : json["findings"]) {
        if (f["verdict"] == "FAIL") {
            // Each FAIL finding overwrites `refused`, so the last one decides. With "failures"
            // equal to 1, there is only one.
            refused = f["section"] == "AMI" && f["item"] == "login" &&
                      f["text"].get<std::string>().ends_with("Authentication failed");
        }
    }
    EXPECT_TRUE(refused) << run.out;
}

// A workstation that reads its events from daduzo-bridge through nats-server
// holds no AMI credentials; the check logs in to the broker instead.
class BrokerCheckTest : public CheckTest {
  protected:
    // The broker with the bridge's user and workstation 2001's `entry`.
    void StartBroker(const std::string& entry) {
        // The bridge's user and the workstation's `entry` make up the broker's authorization
        // block. `entry` may also be raw text, as in the publishing case.
        broker_ = std::make_unique<NatsServerProcess>(
            AuthorizationBlock({BridgeUser("bridge", "bridge-secret"), entry}));
        broker_->Start();
    }
    void StartBridge() {
        Bridge::Options o;
        o.ami_port = sim_->ami_port();
        o.ami_user = "daduzo";
        o.ami_secret = "daduzo-sim";
        o.nats_url = broker_->url();
        o.nats_user = "bridge";
        o.nats_password = "bridge-secret";
        bridge_ = std::make_unique<Bridge>(std::move(o));
        // Polls every 10 ms, up to 500 times, which gives the bridge about 5 seconds to log in to
        // the simulator's AMI.
        for (int i = 0; i < 500 && !bridge_->AmiUp(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(bridge_->AmiUp());
    }
    // Workstation user ws2001 gets the subjects for extension 2001, channel SIP/2001 and the given
    // agents. Passing an empty list leaves the agent subject out.
    static std::string Entry(const std::vector<std::string>& agents = {"1001"}) {
        AgentState desk;
        desk.Ramal = "2001";
        desk.Canal = "SIP/2001";
        return WorkstationUser("ws2001", "secret-2001", WorkstationSubjects(desk, agents));
    }
    // The simulator's config.ini without AMI credentials, reading from the broker.
    std::string BrokerConfig(const std::string& password = "secret-2001") {
        // The lambda captures `url` by reference. That is sound because `WriteConfig` calls it
        // only before returning.
        const std::string url = broker_->url();
        return WriteConfig([&](const std::string& l) -> std::string {
            // With no AMI credentials left, the check has to take the broker path.
            if (l.starts_with("UserSrv:=") || l.starts_with("PassSrv:=")) return "";
            if (!l.starts_with("Serv:=")) return l;
            // The Nats, UserNats and PassNats lines are inserted right after the Serv line that
            // `WriteConfig` has just rewritten.
            return l + "\r\nNats:=" + url + "\r\nUserNats:=" + Stored("ws2001") +
                   "\r\nPassNats:=" + Stored(password);
        });
    }
    // The bridge goes first, then the broker it publishes to, and only then the base teardown that
    // stops the simulator and removes the directory.
    void TearDown() override {
        bridge_.reset();
        broker_.reset();
        CheckTest::TearDown();
    }

    std::unique_ptr<NatsServerProcess> broker_;
    std::unique_ptr<Bridge> bridge_;
};

TEST_F(BrokerCheckTest, AWorkingBrokerWorkstationPassesEveryCheck) {
    StartSim();
    StartBroker(Entry());
    StartBridge();
    // There are no AMI host or port options, since this workstation reads its events from the
    // broker and not from AMI.
    const CheckRun run = RunCheck("--wait 3 " + BrokerConfig(), [&] { Call(); });
    EXPECT_EQ(run.exit_code, 0) << run.out;
    EXPECT_TRUE(run.Lines("FAIL").empty()) << run.out;
    EXPECT_TRUE(run.Lines("warn").empty()) << run.out;
    for (const char* expected :
         {"UserSrv                 missing - not needed: the events come from the broker (Nats)",
          "UserNats                deciphers to the broker user \"ws2001\"",
          "connect                 not tried: this workstation reads its events from the broker",
          "login                   accepted for user \"ws2001\" at nats://127.0.0.1:",
          "subjects                reading daduzo.ramal.2001, daduzo.agente.1001, "
          "daduzo.canal.sip%2F2001, daduzo.fila, daduzo.ponte",
          "bridge                  daduzo-bridge up (run ", ", Asterisk at 127.0.0.1:",
          "publish                 refused by the broker, as it should be"}) {
        EXPECT_NE(run.out.find(expected), std::string::npos) << expected << "\n" << run.out;
    }
    EXPECT_NE(run.out.find("info  events"), std::string::npos) << run.out;
}

// Each fault of the broker set-up is one FAIL line that says what is wrong;
// a user that may publish works, but is a warning.
TEST_F(BrokerCheckTest, EachBrokerFaultIsOneClearLine) {
    StartSim();
    struct Case {
        const char* name;
        std::string entry;
        std::string password;
        bool stop_broker;
        const char* verdict;
        const char* expected;
        // Defaults to true, so only cases that list a final `false` run without a bridge.
        bool bridge = true;
    };
    const std::vector<Case> cases = {
        {"wrong password", Entry(), "wrong", false, "FAIL",
         "login                   refused by the broker at nats://127.0.0.1:"},
        {"the agent's subject left out", Entry({}), "secret-2001", false, "FAIL",
         "subject daduzo.agente.1001  refused by the broker: add it to the user's subscribe "
         "permissions (daduzo-bridge --workstation writes the entry)"},
        {"no broker", Entry(), "secret-2001", true, "FAIL",
         "connect                 cannot connect to nats://127.0.0.1:"},
        {"a quote in the password", Entry(), "secret\"2001", false, "FAIL",
         "PassNats                deciphers, but holds a quote, a backslash or a control "
         "character"},
        {"publishing allowed", "    { user: \"ws2001\", password: \"secret-2001\" }\n",
         "secret-2001", false, "warn",
         "publish                 allowed: this workstation could send forged events"},
        {"no bridge", Entry(), "secret-2001", false, "FAIL",
         "bridge                  no news from daduzo-bridge in 6 s: is it running and "
         "connected to this broker?",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartBroker(c.entry);
        // No bridge is started when the broker is about to be stopped, or when the case tests a
        // missing bridge.
        if (c.bridge && !c.stop_broker) StartBridge();
        // The config is written while the broker is still up, because it needs the broker's URL,
        // and then the broker is stopped.
        const std::string config = BrokerConfig(c.password);
        if (c.stop_broker) broker_->Stop();
        const CheckRun run = RunCheck("--wait 1 " + config);
        const auto lines = run.Lines(c.verdict);
        // FAIL cases expect exactly one FAIL line. The warn case expects two warn lines, one of
        // which must hold the publish text.
        ASSERT_EQ(lines.size(), std::string(c.verdict) == "FAIL" ? 1u : 2u) << run.out;
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.find(c.expected) != std::string::npos;
        })) << run.out;
        EXPECT_EQ(run.exit_code, std::string(c.verdict) == "FAIL" ? 1 : 0) << run.out;
        // Both are reset so the next case starts from a fresh broker and bridge, with the bridge
        // going before its broker.
        bridge_.reset();
        broker_.reset();
    }
}

// Needs no simulator. Exit status 0 is for help, 2 for a bad option value and 1 for a check that
// found a fault, here an unreadable config file.
TEST(CheckCommandLine, HelpAndMistakes) {
    const CheckRun help = RunCheck("--help");
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: daduzo-check [OPTIONS] [CONFIG]")) << help.out;
    const CheckRun wrong = RunCheck("--wait soon");
    EXPECT_EQ(wrong.exit_code, 2);
    EXPECT_NE(wrong.out.find("--wait wants a whole number"), std::string::npos) << wrong.out;
    const CheckRun missing = RunCheck("/nonexistent/config.ini");
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_NE(
        missing.out.find(
            "FAIL  file                    Cannot open file \"/nonexistent/config.ini\". No such "
            "file or directory"),
        std::string::npos)
        << missing.out;
}

}  // namespace
}  // namespace daduzo
