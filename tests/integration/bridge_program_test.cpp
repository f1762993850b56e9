// Runs the built daduzo-bridge as a process, as a service manager would: a
// wrong set-up is one line and exit 1 at once, a missing broker or Asterisk is
// retried with a line per change, and SIGTERM or SIGINT end it within 2 s
// whatever state it is in.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/loopback_ami_server.h"
#include "support/nats_server.h"
#include "support/program_process.h"

namespace daduzo::testing {
namespace {

using namespace std::chrono_literals;

// The bounds the bridge promises.
constexpr auto kStopLimit = 2000ms;
constexpr auto kFaultLimit = 2000ms;

class BridgeProcess : public ProgramProcess {
  public:
    BridgeProcess(std::vector<std::string> args, std::vector<std::string> env)
        : ProgramProcess(DADUZO_BRIDGE_PROGRAM, std::move(args), std::move(env)) {}
};

// Lines of the output that contain `text`.
int LinesWith(const std::string& said, const std::string& text) {
    int n = 0;
    for (std::size_t at = said.find(text); at != std::string::npos; at = said.find(text, at + 1)) {
        ++n;
    }
    return n;
}

int Lines(const std::string& said) {
    int n = 0;
    for (const char c : said) n += c == '\n';
    return n;
}

// A TCP port that accepts connections and never answers: a broker address
// that points somewhere else.
class Listener {
  public:
    Listener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 16);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~Listener() { ::close(fd_); }
    std::string url() const { return "nats://127.0.0.1:" + std::to_string(port_); }

  private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

TEST(BridgeProgram, WrongArgumentsAreNamedWithTheUsage) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--ami", "127.0.0.1:99999", "--ami-user", "u", "--nats", "nats://127.0.0.1:1"},
        {"--ami", "127.0.0.1", "--nats", "nats://127.0.0.1:1"},
        {"--bogus", "1"},
        {"--ami"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.empty() ? "(none)" : args.front());
        BridgeProcess bridge(args, {});
        EXPECT_EQ(bridge.Wait(), 2);
        EXPECT_TRUE(bridge.Says("usage: daduzo-bridge")) << bridge.said();
    }
}

TEST(BridgeProgram, AWorkstationEntryItCannotWriteIsRefusedWithTheReason) {
    const struct {
        std::vector<std::string> args;
        int exit_code;
        const char* says;
    } cases[] = {
        {{"--workstation"}, 2, "the workstation's extension is needed"},
        {{"--workstation", "--ramal"}, 2, "missing value after --ramal"},
        {{"--workstation", "--config", "/nonexistent/config.ini"}, 1, "Cannot open file"},
        {{"--workstation", "--ramal", "2001", "--user", "ws\"2001"}, 1, "cannot hold quotes"},
        {{"--workstation", "--ramal", "2001\xE2\x82\xAC"}, 1, "can never appear in an event"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        BridgeProcess tool(c.args, {});
        EXPECT_EQ(tool.Wait(), c.exit_code);
        EXPECT_TRUE(tool.Says(c.says)) << tool.said();
    }
}

// Each start-up fault: the line that names it, then either exit 1 at once (a
// fault of the set-up, which waiting cannot mend) or retries with that one
// line until the fault goes; SIGTERM ends it within 2 s in every state.
TEST(BridgeProgram, EachStartUpFaultIsOneLineAndEndsOrIsRetried) {
    LoopbackAmiServer ami;
    LoopbackAmiServer refusing(LoopbackAmiServer::Mode::kSilent);
    LoopbackAmiServer absent;
    absent.Stop();
    NatsServer broker(WorkstationPermissions());
    broker.Start();
    NatsServer later(WorkstationPermissions());  // started while the bridge waits for it
    Listener deaf;

    const std::string asterisk = "127.0.0.1:" + std::to_string(ami.port());
    const std::vector<std::string> secrets = {"DADUZO_AMI_SECRET=s3cret",
                                              "DADUZO_NATS_PASSWORD=bridge-secret"};
    struct Case {
        const char* name;
        std::string nats;
        std::string ami;
        std::vector<std::string> env;
        std::string says;  // the fault's line
        bool exits;        // with 1, at once; else it runs on
        std::function<void(BridgeProcess&)> then = nullptr;
        std::string then_says = "";
        std::string user = "bridge";
    };
    const std::vector<Case> cases = {
        {"a malformed broker address", "nats//127.0.0.1:4222", asterisk, secrets,
         "daduzo-bridge: --nats: bad broker address \"nats//127.0.0.1:4222\": a host cannot "
         "hold '/'",
         true},
        {"a list with a wrong address", broker.url() + ",http://127.0.0.1:4222", asterisk, secrets,
         "bad broker address \"http://127.0.0.1:4222\": the scheme must be nats:// or tls://",
         true},
        {"no AMI secret",
         broker.url(),
         asterisk,
         {"DADUZO_NATS_PASSWORD=bridge-secret"},
         "daduzo-bridge: DADUZO_AMI_SECRET is not set",
         true},
        {"no broker password",
         broker.url(),
         asterisk,
         {"DADUZO_AMI_SECRET=s3cret"},
         "daduzo-bridge: DADUZO_NATS_PASSWORD is not set",
         true},
        {"an unknown broker user", broker.url(), asterisk, secrets,
         "NATS: usuário \"nobody\" recusado pelo broker em " + broker.url() +
             ": Authorization Violation",
         true, nullptr, "", "nobody"},
        {"a wrong broker password",
         broker.url(),
         asterisk,
         {"DADUZO_AMI_SECRET=s3cret", "DADUZO_NATS_PASSWORD=wrong"},
         "NATS: usuário \"bridge\" recusado pelo broker em " + broker.url() +
             ": Authorization Violation",
         true},
        {"Asterisk refusing the login", broker.url(),
         "127.0.0.1:" + std::to_string(refusing.port()), secrets,
         "AMI: login recusado por 127.0.0.1:" + std::to_string(refusing.port()) +
             ": Authentication failed",
         true},
        {"no broker yet", later.url(), asterisk, secrets,
         "NATS: sem broker em " + later.url() + ": ", false, [&](BridgeProcess&) { later.Start(); },
         "NATS: broker conectado (" + later.url() + ")"},
        {"a broker address that never answers", deaf.url(), asterisk, secrets,
         "NATS: sem broker em " + deaf.url() + ": Timeout", false},
        {"stopped while waiting for that address", deaf.url(), asterisk, secrets, "", false},
        {"the first server of the list down", later.url() + ", " + broker.url(), asterisk, secrets,
         "NATS: broker conectado (" + broker.url() + ")", false},
        {"no Asterisk", broker.url(), "127.0.0.1:" + std::to_string(absent.port()), secrets,
         "AMI: sem conexão com 127.0.0.1:" + std::to_string(absent.port()) + ": Connection refused",
         false},
        {"nothing wrong", broker.url(), asterisk, secrets, "AMI: conectado a " + asterisk, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        later.Stop();
        BridgeProcess bridge(
            {"--ami", c.ami, "--ami-user", "daduzo", "--nats", c.nats, "--nats-user", c.user},
            c.env);
        if (c.ami.ends_with(":" + std::to_string(refusing.port()))) {
            // The server's answer to the login, once it is in.
            for (int i = 0; i < 500 && refusing.Received(0).find("\r\n\r\n") == std::string::npos;
                 ++i) {
                std::this_thread::sleep_for(10ms);
            }
            refusing.Send("Response: Error\r\nMessage: Authentication failed\r\n\r\n");
        }
        const int stop = (&c - cases.data()) % 2 == 0 ? SIGTERM : SIGINT;
        if (c.says.empty()) {  // stopped while its first attempt waits for the answer
            std::this_thread::sleep_for(200ms);
            EXPECT_EQ(bridge.Stop(stop, kStopLimit), 0) << bridge.said();
            continue;
        }
        ASSERT_TRUE(bridge.Says(c.says)) << bridge.said();
        if (c.exits) {
            EXPECT_EQ(bridge.Wait(kFaultLimit), 1) << bridge.said();
            EXPECT_EQ(LinesWith(bridge.said(), c.says), 1) << bridge.said();
            // A refused login at Asterisk comes after the broker's and the
            // AMI connect's lines; anything else is the only line.
            EXPECT_EQ(Lines(bridge.said()), c.ami == asterisk ? 1 : 3) << bridge.said();
            continue;
        }
        // Retried, not repeated: the line stays the only one of its kind.
        std::this_thread::sleep_for(1500ms);
        EXPECT_EQ(LinesWith(bridge.said(), c.says), 1) << bridge.said();
        if (c.then) {
            c.then(bridge);
            EXPECT_TRUE(bridge.Says(c.then_says)) << bridge.said();
        }
        EXPECT_EQ(bridge.Stop(stop, kStopLimit), 0) << bridge.said();
    }
}

TEST(BridgeProgram, RunsUntilToldToStopWithItsSecretsFromTheEnvironment) {
    LoopbackAmiServer ami;
    NatsServer broker(WorkstationPermissions());
    broker.Start();
    BridgeProcess bridge({"--ami", "127.0.0.1:" + std::to_string(ami.port()), "--ami-user",
                          "daduzo", "--nats", broker.url(), "--nats-user", "bridge"},
                         {"DADUZO_AMI_SECRET=s3cret", "DADUZO_NATS_PASSWORD=bridge-secret"});
    EXPECT_TRUE(bridge.Says("AMI: conectado a 127.0.0.1:")) << bridge.said();
    EXPECT_TRUE(
        ami.Received(0).starts_with("Action: Login\r\nUserName: daduzo\r\nSecret: s3cret\r\n\r\n"));
    EXPECT_EQ(bridge.said().find("s3cret"), std::string::npos) << "no secret in the log";
    EXPECT_EQ(bridge.Stop(SIGTERM), 0) << bridge.said();
    EXPECT_TRUE(bridge.Says("parando")) << bridge.said();
}

}  // namespace
}  // namespace daduzo::testing
