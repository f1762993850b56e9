// The simulator's AMI server over a real socket.
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "sim_client.h"
#include "simulator.h"

namespace daduzo::sim {
namespace {

using testing::AmiTestClient;
using testing::TestOptions;

class AmiServerTest : public ::testing::Test {
  protected:
    // Each test starts its own simulator before any connection is made.
    void SetUp() override { sim_.Start(); }

    std::string Web(const std::string& path) {
        const auto res = testing::WebGet(sim_, path);
        // A missing answer becomes a placeholder string, so a JSON parse or a find fails the test
        // instead of dereferencing an empty result.
        return res ? res->body : "<no answer>";
    }

    Simulator sim_{TestOptions()};
};

TEST_F(AmiServerTest, GreetsThenChecksTheLogin) {
    struct Case {
        const char* name;
        const char* user;
        const char* secret;
        const char* reply;
        bool dropped;
    };
    const Case cases[] = {
        {"right user and secret", "daduzo", "daduzo-sim",
         "Response: Success\r\nActionID: a1\r\nMessage: Authentication accepted\r\n\r\n", false},
        {"wrong secret", "daduzo", "x",
         "Response: Error\r\nActionID: a1\r\nMessage: Authentication failed\r\n\r\n", true},
        {"unknown user", "root", "daduzo-sim",
         "Response: Error\r\nActionID: a1\r\nMessage: Authentication failed\r\n\r\n", true},
        {"empty user and secret", "", "",
         "Response: Error\r\nActionID: a1\r\nMessage: Authentication failed\r\n\r\n", true},
    };
    // Four logins of which one is accepted, so the stats read 1 after the loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case opens a new connection, since a refused login closes it.
        AmiTestClient ami(sim_.ami_port());
        // The server sends a single greeting line before it reads any action.
        EXPECT_EQ(ami.ReadLine(), "Asterisk Call Manager/5.0.2\r\n");
        ami.Send(std::string("Action: Login\r\nActionID: a1\r\nUserName: ") + c.user +
                 "\r\nSecret: " + c.secret + "\r\n\r\n");
        EXPECT_EQ(ami.ReadMessage(), c.reply);
        // A refused login closes the socket; an accepted one is followed by the FullyBooted event.
        if (c.dropped) {
            EXPECT_TRUE(ami.Closed());
        } else {
            EXPECT_NE(ami.ReadMessage().find("Event: FullyBooted\r\n"), std::string::npos);
        }
    }
    // Tests that watch a whole program count its sessions here.
    EXPECT_EQ(nlohmann::json::parse(Web("/sim/stats"))["ami_logins"], 1) << "accepted ones only";
}

TEST_F(AmiServerTest, AnswersActionsLikeAsterisk) {
    AmiTestClient ami(sim_.ami_port());
    // The greeting is consumed so the next read is the reply.
    ami.ReadLine();
    ami.Send("Action: ping\r\n\r\n");
    // Before login, every action is refused. No ActionID is echoed because none was sent.
    EXPECT_EQ(ami.ReadMessage(), "Response: Error\r\nMessage: Permission denied\r\n\r\n");
    // Bare LF line ends are accepted too.
    ami.Send("Action: Login\nUsername: daduzo\nSecret: daduzo-sim\nEvents: off\n\n");
    EXPECT_NE(ami.ReadMessage().find("Authentication accepted"), std::string::npos);

    ami.Send("Action: ping\r\n\r\n");  // the desktop's own lower-case ping, no ActionID
    const std::string pong = ami.ReadMessage();
    // rfind at position 0 is a prefix test, because the Timestamp value changes on every run.
    EXPECT_EQ(pong.rfind("Response: Success\r\nPing: Pong\r\nTimestamp: ", 0), 0u) << pong;
    ami.Send("Action: Ping\r\nActionID: p-9\r\n\r\n");
    EXPECT_EQ(ami.ReadMessage().rfind("Response: Success\r\nActionID: p-9\r\nPing: Pong\r\n", 0),
              0u);
    // An action the server does not implement gets the unknown-command error.
    ami.Send("Action: Originate\r\n\r\n");
    EXPECT_EQ(ami.ReadMessage(),
              "Response: Error\r\nMessage: Invalid/unknown command: Originate. Use Action: "
              "ListCommands to show available commands.\r\n\r\n");
    // A message without Action still echoes the ActionID it carried.
    ami.Send("ActionID: 3\r\n\r\n");
    EXPECT_EQ(ami.ReadMessage(),
              "Response: Error\r\nActionID: 3\r\nMessage: Missing action in request\r\n\r\n");
    // Logoff gets its goodbye, and then the connection closes.
    ami.Send("Action: Logoff\r\n\r\n");
    EXPECT_EQ(ami.ReadMessage(), "Response: Goodbye\r\nMessage: Thanks for all the fish.\r\n\r\n");
    EXPECT_TRUE(ami.Closed());
}

TEST_F(AmiServerTest, EventsOfACommandReachEveryLoggedInClientThatWantsThem) {
    // Three connections: listener logs in with events, quiet logs in with "Events: off", and
    // stranger only reads the greeting and never logs in.
    AmiTestClient listener(sim_.ami_port()), quiet(sim_.ami_port()), stranger(sim_.ami_port());
    listener.Login();
    quiet.Login("Events: off\r\n");
    stranger.ReadLine();
    EXPECT_NE(listener.ReadMessage().find("FullyBooted"), std::string::npos);

    // The web login is the command. Its effect on phone 2001 is announced as a DaduzoUpdate whose
    // Header1 names the phone.
    Web("/phpagi20/zerovEvivEderu/loginAgenteCTI.php?fila=suporte&ramal=2001&agente=1001&"
        "senha=1234&originate=1");
    const std::string update = listener.WaitFor("UserEvent: DaduzoUpdate");
    EXPECT_EQ(update,
              "Event: UserEvent\r\nPrivilege: user,all\r\nUserEvent: DaduzoUpdate\r\n"
              "Header1: 2001\r\n\r\n");

    // Neither the client that turned events off nor the one that never logged
    // in got anything: their next message is the reply to what they send now.
    quiet.Send("Action: Ping\r\nActionID: q\r\n\r\n");
    EXPECT_NE(quiet.ReadMessage().find("ActionID: q\r\nPing: Pong"), std::string::npos);
    stranger.Send("Action: Ping\r\nActionID: s\r\n\r\n");
    EXPECT_NE(stranger.ReadMessage().find("Permission denied"), std::string::npos);
}

TEST(SimulatorEvents, TimestampedLikeAsterisksTimestampevents) {
    auto options = TestOptions();
    // Events then carry a Timestamp header.
    options.timestamp_events = true;
    Simulator sim(options);
    sim.Start();
    AmiTestClient listener(sim.ami_port());
    listener.Login();
    testing::WebGet(sim,
                    "/phpagi20/zerovEvivEderu/loginAgenteCTI.php?fila=suporte&ramal=2001&"
                    "agente=1001&senha=1234&originate=1");
    const std::string update = listener.WaitFor("UserEvent: DaduzoUpdate");
    const auto at = update.find("\r\nTimestamp: ");
    ASSERT_NE(at, std::string::npos) << update;
    // 13 skips "\r\nTimestamp: ", two line-end characters plus 11, leaving the seconds value for
    // stod.
    const double stamp = std::stod(update.substr(at + 13));
    const double now =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    // The wide margin allows for slow runs; it only shows the value is wall-clock time in seconds.
    EXPECT_NEAR(stamp, now, 60.0);
}

// A user gets only the events of its read classes, as manager.conf's "read"
// decides on a real server: here a user without "dialplan".
TEST(AmiServerReadClasses, AUserGetsOnlyTheEventsOfItsReadClasses) {
    // The process id in the name keeps parallel test processes from sharing the file.
    const auto path = std::filesystem::temp_directory_path() /
                      ("daduzo_sim_read_" + std::to_string(::getpid()) + ".json");
    // "wide" has no read list; "narrow" reads only call and user, written with a space after the
    // comma.
    std::ofstream(path) << R"({"ami_users":[{"user":"wide","secret":"s"},
        {"user":"narrow","secret":"s","read":"call, user"}],
        "queues":[{"name":"suporte","dacs":["40043001"]}],
        "agents":[{"code":"1001","password":"1","name":"A","ramal":"2001",
                   "canal":"SIP/2001","queues":["suporte"]}]})";
    SimOptions options = TestOptions();
    options.config_path = path.string();
    Simulator sim(options);
    sim.Start();
    // The file is removed right after Start, so the configuration must already be read by then.
    std::filesystem::remove(path);

    AmiTestClient wide(sim.ami_port()), narrow(sim.ami_port());
    wide.Login("", "wide", "s");
    narrow.Login("", "narrow", "s");
    EXPECT_NE(wide.ReadMessage().find("FullyBooted"), std::string::npos);
    // A simulated inbound call to suporte produces events of several classes.
    ASSERT_EQ(testing::WebGet(sim, "/sim/call?queue=suporte&number=11999990000")->status, 200);

    const std::string exten = wide.WaitFor("Event: Newexten");
    // The user without a read list does get dialplan events.
    EXPECT_NE(exten.find("Privilege: dialplan,all\r\n"), std::string::npos) << exten;
    // The call's events were queued before the web reply; the pong ends them.
    narrow.Send("Action: Ping\r\nActionID: end\r\n\r\n");
    bool channel = false;
    // Reads until the pong. An empty message stops the test, since the loop would otherwise never
    // see the pong.
    for (std::string m = narrow.ReadMessage(); m.find("ActionID: end") == std::string::npos;
         m = narrow.ReadMessage()) {
        ASSERT_FALSE(m.empty());
        // At least one call-class event must arrive, so the test cannot pass by narrow getting
        // nothing at all.
        channel = channel || m.starts_with("Event: Newchannel\r\nPrivilege: call,all\r\n");
        EXPECT_EQ(m.find("Privilege: dialplan"), std::string::npos) << m;
        EXPECT_EQ(m.find("Privilege: agent"), std::string::npos) << m;
    }
    EXPECT_TRUE(channel);
}

TEST_F(AmiServerTest, AnOversizedActionDropsTheClient) {
    AmiTestClient ami(sim_.ami_port());
    ami.ReadLine();
    // 70 × 1024 = 71,680 bytes of user name. The server answers once and then drops the client.
    ami.Send("Action: Login\r\nUsername: " + std::string(70 * 1024, 'x') + "\r\n\r\n");
    EXPECT_EQ(ami.ReadMessage(), "Response: Error\r\nMessage: Action too large\r\n\r\n");
    EXPECT_TRUE(ami.Closed());
}

// Background events must reach the desktop yet never make it refresh: none may
// name an agent, a phone, a queue device or the update event.
TEST_F(AmiServerTest, NoiseConcernsNoAgent) {
    AmiTestClient ami(sim_.ami_port());
    ami.Login();
    ami.ReadMessage();  // FullyBooted
    // Starts the background event stream through the control page.
    Web("/sim/noise?rate=500");
    for (int i = 0; i < 100; ++i) {
        std::string m = ami.ReadMessage();
        ASSERT_FALSE(m.empty());
        // Lower-cased so each needle matches whatever case the headers use.
        for (auto& ch : m) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        for (const char* needle : {"userevent: daduzoupdate", "device: queue:", "device: local/",
                                   "exten: 200", "calleridnum: 200", "channel: sip/200",
                                   "channel: pjsip/200", "application: agentlogin",
                                   "event: newconnectedline", "event: dialend", "event: hangup"}) {
            EXPECT_EQ(m.find(needle), std::string::npos) << needle << " in\n" << m;
        }
    }
    const std::string stats = Web("/sim/stats");
    const auto sent = nlohmann::json::parse(stats)["noise_events"].get<unsigned long long>();
    // At least as many as were read, which shows the stats count what was sent.
    EXPECT_GE(sent, 100u) << stats;
}

TEST_F(AmiServerTest, TheAmiServerGoesDownAndComesBackOnTheSamePort) {
    AmiTestClient ami(sim_.ami_port());
    ami.Login();
    // Taking the AMI server down closes the clients connected to it.
    EXPECT_NE(Web("/sim/ami?down=1").find("\"ok\":true"), std::string::npos);
    EXPECT_TRUE(ami.Closed());
    // Real sockets: poll for the reopened port within a bound, never sleep a fixed time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string greeting;
    // Each attempt opens a new connection. A refused connect throws system_error, and the loop
    // yields and retries until the 10 s deadline.
    while (greeting.empty() && std::chrono::steady_clock::now() < deadline) {
        try {
            AmiTestClient again(sim_.ami_port());
            greeting = again.ReadLine();
        } catch (const std::system_error&) {
            std::this_thread::yield();
        }
    }
    // ami_port() is asked again for each attempt, so the reopened server must be back on the same
    // port.
    EXPECT_EQ(greeting, "Asterisk Call Manager/5.0.2\r\n");
}

TEST(SimulatorStart, ATakenPortIsReportedWithWhatToDo) {
    Simulator first(TestOptions());
    first.Start();
    SimOptions same = TestOptions();
    same.ami_port = first.ami_port();
    Simulator second(same);
    try {
        // Start must throw; reaching FAIL means it bound the taken port anyway.
        second.Start();
        FAIL() << "started on a taken port";
    } catch (const std::runtime_error& e) {
        // The message names the address, the port and which server failed, and also gives advice.
        EXPECT_NE(
            std::string(e.what()).find("cannot listen on 127.0.0.1:" +
                                       std::to_string(first.ami_port()) + " for the AMI server"),
            std::string::npos)
            << e.what();
        EXPECT_NE(std::string(e.what()).find("Another program"), std::string::npos) << e.what();
    }
    same = TestOptions();
    same.http_port = first.http_port();
    Simulator third(same);
    // A taken HTTP port is just as fatal.
    EXPECT_THROW(third.Start(), std::runtime_error);
}

}  // namespace
}  // namespace daduzo::sim
