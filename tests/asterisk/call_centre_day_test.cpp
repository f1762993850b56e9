// An agent's day on a real Asterisk configured from deploy/asterisk, driven
// through the test's own AMI session, with the whole program watching as the
// least-privilege user: after each step, the program must have done exactly
// what its rules call for on the unfiltered stream of events.
#include <functional>
#include <set>
#include <sstream>

#include "ami/ami_rules.h"
#include "asterisk_fixture.h"
#include "bridge/bridge.h"
#include "support/ami_reference.h"
#include "support/nats_server.h"

namespace daduzo::testing {
namespace {

using namespace std::chrono_literals;

inline const char kAtivaTimer[] = "#### Ativa Timer ####";
inline const char kImediata[] = "#### Atualizacao Imediata ####";
inline const char kImediataFila[] = "#### Atualizacao Imediata da Fila####";
inline const char kAtualizaTela[] = "#### Atualiza Tela ####";

// What the program's rules call for, applied to every event the server sent
// (the test's user reads everything, unfiltered).
struct Called {
    int immediate = 0;       // rule 1: status at once
    int immediate_fila = 0;  // rule 2: waiting calls at once
    int refresh = 0;         // rules 3-10: a refresh request each
    std::set<int> rules;
    std::set<std::string> events;  // the events that set them off

    // The counts: what the program did shows no rule numbers.
    bool operator==(const Called& o) const {
        return immediate == o.immediate && immediate_fila == o.immediate_fila &&
               refresh == o.refresh;
    }
};

std::ostream& operator<<(std::ostream& os, const Called& c) {
    os << "{immediate " << c.immediate << ", fila " << c.immediate_fila << ", refresh " << c.refresh
       << ", rules";
    for (int r : c.rules) os << " " << r;
    os << ", from";
    for (const auto& e : c.events) os << " " << e;
    return os << "}";
}

class CallCentreDay : public RealAsterisk {
  public:
    void SetUp() override {
        RealAsterisk::SetUp();
        if (HasFatalFailure()) return;
        if (through_bridge_) {
            StartBridge();
        } else {
            StartProgram();
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return program_->DM().connected(); }, kWait))
            << Memo("Memo1");
        // The first refresh brings the agent code the rules look for.
        ASSERT_TRUE(QTest::qWaitFor([&] { return program_->State().CodAgente == kAgente; }, kWait));
        rules_state_.Ramal = kRamal;
        rules_state_.CodAgente = kAgente;
        rules_state_.Canal = kCanal;
        Settle();
    }

    Called Predicted(std::size_t from) {
        Called c;
        AmiRules rules;
        for (const std::string& m : driver_->Messages(from)) {
            if (m.find("Response: ") != std::string::npos &&
                m.find("Event: ") == std::string::npos) {
                continue;  // answers to the test's own actions
            }
            const int rule = rules.Match(ReferenceMarked(m), rules_state_);
            if (rule < 1) continue;
            c.rules.insert(rule);
            c.events.insert(AmiHeader(m, "Event"));
            if (rule == 1) {
                ++c.immediate;
            } else if (rule == 2) {
                ++c.immediate_fila;
            } else {
                ++c.refresh;
            }
        }
        return c;
    }
    Called Made(const std::string& trace) {
        Called c;
        c.immediate = Occurrences(trace, kImediata);
        c.immediate_fila = Occurrences(trace, kImediataFila);
        c.refresh = Occurrences(trace, kAtivaTimer);
        return c;
    }

    // Until the server has been quiet for a second, no refresh is pending and
    // no status request has come for a second (bounded).
    void Settle() {
        int requests = Requests("cxGetAtendInfo.php");
        auto calm_since = std::chrono::steady_clock::now();
        (void)QTest::qWaitFor(
            [&] {
                const int now = Requests("cxGetAtendInfo.php");
                if (now != requests || program_->State().AtualizaPendente) {
                    requests = now;
                    calm_since = std::chrono::steady_clock::now();
                }
                return driver_->SilentFor(1000ms) &&
                       std::chrono::steady_clock::now() - calm_since > 1000ms;
            },
            30000);
    }

    // The agent's channel, from the server's AgentLogin event.
    std::string AgentChannel() {
        for (const std::string& m : driver_->Messages()) {
            if (AmiHeader(m, "Event") == "AgentLogin") return AmiHeader(m, "Channel");
        }
        return {};
    }

    void Originate(const std::string& channel, const std::string& context, const std::string& exten,
                   const std::string& caller) {
        const std::string reply = driver_->Action("Originate", {{"Channel", channel},
                                                                {"Context", context},
                                                                {"Exten", exten},
                                                                {"Priority", "1"},
                                                                {"CallerID", caller},
                                                                {"Async", "true"}});
        EXPECT_EQ(AmiHeader(reply, "Response"), "Success") << reply;
    }
    std::size_t Events() const { return driver_->Count(); }
    // A Local channel whose far end runs the dialplan under test, this end waiting.
    void OriginateWait(const std::string& channel) {
        const std::string reply = driver_->Action(
            "Originate",
            {{"Channel", channel}, {"Application", "Wait"}, {"Data", "1"}, {"Async", "true"}});
        EXPECT_EQ(AmiHeader(reply, "Response"), "Success") << reply;
    }
    // Waits for an event named `name` among the messages from `from` on.
    bool WaitEvent(const std::string& name, std::size_t from) {
        return QTest::qWaitFor(
            [&] {
                for (const std::string& m : driver_->Messages(from)) {
                    if (AmiHeader(m, "Event") == name) return true;
                }
                return false;
            },
            kWait);
    }
    void Act(const std::string& action, const AmiHeaders& headers) {
        const std::string reply = driver_->Action(action, headers);
        EXPECT_EQ(AmiHeader(reply, "Response"), "Success") << action << ": " << reply;
    }

    // The program reading its events from nats-server, fed by daduzo-bridge
    // logged in as the bridge's own user of the deployed manager.conf.
    void StartBridge() {
        broker_ = std::make_unique<NatsServer>(BrokerUsers(), server_->address());
        broker_->Start();
        bridge_ = std::make_unique<Bridge>(
            BridgeOptions(server_->address(), 5038, kBridgeUser, kBridgeSecret, broker_->url()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return bridge_->AmiUp(); }, kWait));
        WriteBrokerConfig(broker_->url());
        program_ =
            std::make_unique<Program>(ProgramOptions{5038, dir_ / "config.ini", std::nullopt});
        program_->Start();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Princ()));
    }
    void TearDown() override {
        program_.reset();
        bridge_.reset();
        broker_.reset();
        RealAsterisk::TearDown();
    }

    void RunDay();

    AgentState rules_state_;
    bool through_bridge_ = false;
    std::unique_ptr<NatsServer> broker_;
    std::unique_ptr<Bridge> bridge_;
};

// The same day with the program behind daduzo-bridge and nats-server: the
// same refreshes and immediate queries as its own AMI session makes.
class CallCentreDayThroughBridge : public CallCentreDay {
  public:
    void SetUp() override {
        through_bridge_ = true;
        CallCentreDay::SetUp();
    }
};

struct Step {
    const char* name;
    std::function<void(CallCentreDay&)> act;
    const char* done;     // the event that says the server has done it
    std::set<int> rules;  // rules the server's events set off (the Asterisk facts)
    bool only = false;    // and no other rule
};

TEST_F(CallCentreDay, RefreshesWhatTheRulesCallForAndNothingElse) {
    RunDay();
}

TEST_F(CallCentreDayThroughBridge, RefreshesWhatTheRulesCallForAndNothingElse) {
    ASSERT_NE(program_->DM().Broker(), nullptr);
    RunDay();
}

void CallCentreDay::RunDay() {
    const Step day[] = {
        {"agent logs in from the phone with AgentLogin",
         [](CallCentreDay& t) {
             // The queue's member, as daduzo-server adds it at a desk's login.
             t.Act("QueueAdd", {{"Queue", "suporte"},
                                {"Interface", "Local/1001@agentes"},
                                {"MemberName", "Ana Souza"},
                                {"StateInterface", "Agent:1001"}});
             t.Originate("Local/2001@telefones", "daduzo-login", "*91001", "Ana <2001>");
         },
         "AgentLogin",
         {3, 7, 9}},
        {"a customer's call through the queue reaches the agent",
         [](CallCentreDay& t) {
             t.Originate("Local/11987654321@clientes", "filas", "suporte", "<11987654321>");
         },
         "AgentConnect",
         {4, 8, 9, 10}},
        {"a second caller waits in the queue with music on hold",
         [](CallCentreDay& t) {
             t.Originate("Local/21912345678@clientes", "filas", "suporte", "<21912345678>");
         },
         "MusicOnHoldStart",
         {10}},
        {"the agent blind-transfers the first caller to 2002 and gets the second",
         [](CallCentreDay& t) {
             t.Act("BlindTransfer",
                   {{"Channel", t.AgentChannel()}, {"Exten", "2002"}, {"Context", "ramais"}});
         },
         "AgentConnect",
         {4, 8, 9, 10}},
        {"the server announces an update for the extension",
         [](CallCentreDay& t) { t.OriginateWait("Local/2001@daduzo-atualiza"); },
         "UserEvent",
         {1},
         true},
        {"the web service announces an update through AMI",
         [](CallCentreDay& t) {
             t.Act("UserEvent", {{"UserEvent", "DaduzoUpdate"}, {"Header1", "2001"}});
         },
         "UserEvent",
         {1},
         true},
        {"the server announces an update of the queues",
         [](CallCentreDay& t) { t.OriginateWait("Local/fila@daduzo-atualiza"); },
         "UserEvent",
         {2},
         true},
        {"another extension's call",
         [](CallCentreDay& t) {
             const std::size_t from = t.Events();
             t.Originate("Local/3005@telefones", "ramais", "3006", "<3005>");
             EXPECT_TRUE(t.WaitEvent("DialEnd", from));
             t.Act("Hangup", {{"Channel", "/^Local\\/300[56]@telefones-/"}});
         },
         "Hangup",
         {},
         true},
        {"the agent hangs up the phone and is logged off",
         [](CallCentreDay& t) {
             t.Act("Hangup", {{"Channel", "/^Local\\/2001@telefones-/"}});
         },
         "AgentLogoff",
         {3, 5}},
    };

    std::ostringstream figures;
    for (const Step& step : day) {
        SCOPED_TRACE(step.name);
        const std::size_t events_from = driver_->Count();
        const Called before = Made(Memo("Memo2"));
        const int screens_before = Occurrences(Memo("Memo2"), kAtualizaTela);
        const int status_before = Requests("cxGetAtendInfo.php");
        const int fila_before = Requests("cxGetPendencia.php");

        step.act(*this);
        EXPECT_TRUE(WaitEvent(step.done, events_from)) << "no " << step.done;
        Settle();

        const Called predicted = Predicted(events_from);
        for (int rule : step.rules) {
            EXPECT_TRUE(predicted.rules.count(rule))
                << "rule " << rule << " not set off; " << predicted;
        }
        if (step.only) {
            EXPECT_EQ(predicted.rules, step.rules) << predicted;
        }
        // The program, behind the least-privilege user's filters, saw every
        // event that sets a rule off, and acted on each.
        Called made;
        const bool all = QTest::qWaitFor(
            [&] {
                const Called now = Made(Memo("Memo2"));
                made.immediate = now.immediate - before.immediate;
                made.immediate_fila = now.immediate_fila - before.immediate_fila;
                made.refresh = now.refresh - before.refresh;
                return made == predicted;
            },
            kWait);
        EXPECT_TRUE(all) << "program " << made << ", rules on every event " << predicted;

        // Each refresh carried out, and each immediate query, is one status request.
        int status = 0;
        int screens = 0;
        (void)QTest::qWaitFor(
            [&] {
                status = Requests("cxGetAtendInfo.php") - status_before;
                screens = Occurrences(Memo("Memo2"), kAtualizaTela) - screens_before;
                return status == screens + predicted.immediate;
            },
            3000);
        if (predicted.refresh > 0) {
            EXPECT_GE(screens, 1) << "a requested refresh was not carried out";
        } else {
            EXPECT_EQ(screens, 0);
        }
        EXPECT_EQ(status, screens + predicted.immediate) << "status requests";
        if (predicted.immediate_fila > 0) {
            EXPECT_GE(Requests("cxGetPendencia.php") - fila_before, predicted.immediate_fila);
        }
        figures << "  " << step.name << ": " << driver_->Count() - events_from << " events, rules "
                << predicted << ", " << status << " status requests\n";
    }

    // Pinged and answered all along, as the least-privilege user; through the
    // bridge, the one session is the bridge's and no workstation holds one.
    const std::string session_user = through_bridge_ ? kBridgeUser : kAmiUser;
    if (!through_bridge_) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return LogEntries("AMI <=", "Ping: Pong") > 0; }, kWait));
    }
    EXPECT_EQ(Sessions(session_user), 1) << server_->Cli("manager show connected");
    EXPECT_EQ(ProgramSessions(), through_bridge_ ? 0 : 1);
    const std::string user = server_->Cli("manager show user " + session_user);
    EXPECT_NE(user.find(through_bridge_ ? "read perm: system,call,user,dialplan"
                                        : "read perm: call,user,dialplan"),
              std::string::npos)
        << user;
    EXPECT_NE(user.find("write perm: <none>"), std::string::npos) << user;
    int readable = 0;  // what the user's read classes alone would let through
    for (const std::string& m : driver_->Messages()) {
        const std::string privilege = AmiHeader(m, "Privilege");
        for (const char* c : {"call", "user", "dialplan"}) {
            if (privilege.starts_with(std::string(c) + ",")) ++readable;
        }
    }
    std::cout << "Events: " << driver_->Count() << " in all, " << readable
              << " in the read classes, " << LogEntries("AMI <=", "")
              << " received by the program\n"
              << figures.str();
}

}  // namespace
}  // namespace daduzo::testing
