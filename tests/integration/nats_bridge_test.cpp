// daduzo-bridge and the desktop's broker link against a real nats-server with
// the workstation permissions of docs/NATS.md.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ami/ami_subjects.h"
#include "ami/bridge_status.h"
#include "ami/nats_link.h"
#include "bridge/bridge.h"
#include "bridge/broker_users.h"
#include "bridge/nats_publisher.h"
#include "core/agent_state.h"
#include "support/loopback_ami_server.h"
#include "support/nats_server.h"

namespace daduzo::testing {
namespace {

using namespace std::chrono_literals;

// Everything a NatsLink told, for the test thread to wait on.
class LinkNews {
  public:
    // Each callback turns one NatsLink event into a text line, appends it under the mutex and
    // wakes every waiter. The callbacks capture `this`, so this LinkNews must outlive any link
    // built with them. The test thread then matches these lines by their prefix, such as
    // "received: " or "denied: ".
    NatsLink::Handlers Handlers() {
        auto add = [this](std::string what) {
            std::lock_guard lock(mutex_);
            news_.push_back(std::move(what));
            cv_.notify_all();
        };
        return {
            [add](std::uint64_t) { add("connected"); },
            [add](std::uint64_t, const std::string& r) { add("connect_failed: " + r); },
            [add](std::uint64_t, const std::string& r) { add("refused: " + r); },
            [add](std::uint64_t, std::string block) { add("received: " + block); },
            [add](std::uint64_t, const std::string& r) { add("lost: " + r); },
            [add](std::uint64_t, const std::string& r) { add("denied: " + r); },
            [add](std::uint64_t, const std::string& r) { add("disconnected: " + r); },
            [add](std::uint64_t) { add("reconnected"); },
            [add](std::uint64_t, const std::string& run, std::string body) {
                // A status event is recorded as its body's first line, cut at the first CR, when
                // ParseBridgeStatus accepts it for that run, and as "unreadable" otherwise. A body
                // with no CR is kept whole, since find gives npos.
                const auto status = ParseBridgeStatus(body, run);
                add("status: " + (status ? body.substr(0, body.find('\r')) : "unreadable"));
            },
        };
    }

    // Waits until some news starts with `prefix`; the news up to it are taken.
    ::testing::AssertionResult WaitFor(const std::string& prefix,
                                       std::chrono::milliseconds limit = 10s) {
        std::unique_lock lock(mutex_);
        // The predicate is checked before the first wait, so news that arrived earlier count. It
        // scans from the oldest line. On the first match, that line and every line before it move
        // to taken_, so a later WaitFor sees only what came after. For example, with news
        // [connected, received: A] and the prefix "received", both lines are taken.
        const bool found = cv_.wait_for(lock, limit, [&] {
            for (std::size_t i = 0; i < news_.size(); ++i) {
                if (news_[i].starts_with(prefix)) {
                    taken_.insert(taken_.end(), news_.begin(), news_.begin() + i + 1);
                    news_.erase(news_.begin(), news_.begin() + i + 1);
                    return true;
                }
            }
            return false;
        });
        if (found) return ::testing::AssertionSuccess();
        // On a time-out, the failure lists the news still untaken, to show what did arrive.
        std::string all;
        for (const auto& n : news_) all += "\n  " + n;
        return ::testing::AssertionFailure() << "no \"" << prefix << "\"; news:" << all;
    }

    // Returns a copy taken under the lock, because the link's threads may still be appending.
    std::vector<std::string> Taken() {
        std::lock_guard lock(mutex_);
        return taken_;
    }

    // Every "received" taken so far.
    std::vector<std::string> Received() {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        for (const auto& n : taken_) {
            if (n.starts_with("received: ")) out.push_back(n.substr(10));
        }
        return out;
    }

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    // Lines not yet matched by any WaitFor, oldest first.
    std::vector<std::string> news_;
    // Lines already consumed by WaitFor, in the order they arrived.
    std::vector<std::string> taken_;
};

// The given headers lack a final CRLF, so this adds the CR LF that ends the last header and the
// blank line that closes the block.
std::string Event(const std::string& headers) {
    return headers + "\r\n\r\n";
}

class NatsBridge : public ::testing::Test {
  protected:
    // Each test starts the broker, which was configured with WorkstationPermissions.
    void SetUp() override { broker_.Start(); }

    // Every desk of a test reports into the shared news_. It is configured fully, with URL, user,
    // time-outs and subjects, before Connect is called.
    std::unique_ptr<NatsLink> Desk(const std::string& user, const std::string& password,
                                   std::vector<std::string> subjects) {
        auto link = std::make_unique<NatsLink>(news_.Handlers());
        link->SetUrl(broker_.url());
        link->SetUser(user, password);
        link->SetTimeouts(2000ms, 10000ms);
        link->SetSubjects(std::move(subjects));
        link->Connect();
        return link;
    }

    NatsPublisher::Options PublisherOptions() {
        return {broker_.url(), "bridge", "bridge-secret", {}};
    }

    NatsServer broker_{WorkstationPermissions()};
    LinkNews news_;
};

// The first and third messages each go to several subjects that the desk subscribes to. The desk
// must still see each message exactly once, in publishing order.
TEST_F(NatsBridge, AnEventUnderTwoOfTheDesksSubjectsArrivesOnceInOrder) {
    auto desk = Desk("ws2001", "secret-2001", SubjectsOfAgent(Workstation2001()));
    ASSERT_TRUE(news_.WaitFor("connected"));
    NatsPublisher bridge(PublisherOptions());
    ASSERT_EQ(bridge.Connect(), NatsPublisher::Outcome::kConnected);
    bridge.Publish({"daduzo.ramal.2001", "daduzo.fila"}, "A");
    bridge.Publish({"daduzo.fila"}, "B");
    bridge.Publish({"daduzo.agente.1001", "daduzo.canal.sip%2F2001", "daduzo.ramal.2001"}, "C");
    bridge.Publish({"daduzo.fila"}, "end");
    ASSERT_TRUE(news_.WaitFor("received: end"));
    EXPECT_EQ(news_.Received(), (std::vector<std::string>{"A", "B", "C", "end"}));
}

TEST_F(NatsBridge, ANewBridgeRunIsNotTakenForCopiesOfTheOldOne) {
    auto desk = Desk("ws2001", "secret-2001", SubjectsOfAgent(Workstation2001()));
    ASSERT_TRUE(news_.WaitFor("connected"));
    {
        NatsPublisher first(PublisherOptions());
        ASSERT_EQ(first.Connect(), NatsPublisher::Outcome::kConnected);
        for (int i = 0; i < 5; ++i) first.Publish({"daduzo.fila"}, "old" + std::to_string(i));
    }
    NatsPublisher second(PublisherOptions());  // numbers from 1 again
    ASSERT_EQ(second.Connect(), NatsPublisher::Outcome::kConnected);
    second.Publish({"daduzo.fila"}, "new0");
    second.Publish({"daduzo.fila"}, "new1");
    // If the desk took new0 and new1 for copies of old0 and old1, they would be missing from the
    // list.
    ASSERT_TRUE(news_.WaitFor("received: new1"));
    EXPECT_EQ(news_.Received(),
              (std::vector<std::string>{"old0", "old1", "old2", "old3", "old4", "new0", "new1"}));
}

TEST_F(NatsBridge, TheBrokerRefusesAnotherWorkstationsSubjectsAndAnyPublishing) {
    std::vector<std::string> subjects = SubjectsOfAgent(Workstation2001());
    subjects.push_back("daduzo.ramal.2002");
    auto desk = Desk("ws2001", "secret-2001", subjects);
    // Told while the link connects or just after; the other subjects go on.
    ASSERT_TRUE(
        news_.WaitFor("denied: Permissions Violation for Subscription to "
                      "\"daduzo.ramal.2002\""));
    // The denial may come before the link counts as connected, so connected() is polled every 10
    // ms for up to 10 s.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!desk->connected() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(desk->connected());

    NatsPublisher bridge(PublisherOptions());
    ASSERT_EQ(bridge.Connect(), NatsPublisher::Outcome::kConnected);
    bridge.Publish({"daduzo.ramal.2002"}, "for 2002");
    bridge.Publish({"daduzo.ramal.2001"}, "for 2001");
    ASSERT_TRUE(news_.WaitFor("received: for 2001"));
    // The broker never delivers the message for 2002, because the desk's subscription to that
    // subject was refused.
    EXPECT_EQ(news_.Received(), std::vector<std::string>{"for 2001"});

    // A workstation's user cannot publish: its messages never reach the others.
    LinkNews other_news;
    NatsLink other(other_news.Handlers());
    other.SetUrl(broker_.url());
    other.SetUser("ws2002", "secret-2002");
    other.SetSubjects({"daduzo.fila"});
    other.Connect();
    ASSERT_TRUE(other_news.WaitFor("connected"));
    NatsPublisher impostor({broker_.url(), "ws2001", "secret-2001", {}});
    // Logging in with a workstation's user succeeds. Only its publishing is refused, so "real"
    // from the bridge user is waited for as a marker and is the only message seen.
    ASSERT_EQ(impostor.Connect(), NatsPublisher::Outcome::kConnected);
    impostor.Publish({"daduzo.fila"}, "forged");
    bridge.Publish({"daduzo.fila"}, "real");
    ASSERT_TRUE(other_news.WaitFor("received: real"));
    EXPECT_EQ(other_news.Received(), std::vector<std::string>{"real"});
}

TEST_F(NatsBridge, AWrongPasswordIsARefusalNotALostLink) {
    auto desk = Desk("ws2001", "wrong", SubjectsOfAgent(Workstation2001()));
    // A bad password must end in the refused callback. The desk is left unconnected, with no lost
    // or disconnected report in its place.
    EXPECT_TRUE(news_.WaitFor("refused: "));
    EXPECT_FALSE(desk->connected());
}

TEST_F(NatsBridge, BrokerGoneIsToldAndTheLinkComesBackByItselfWhenItReturns) {
    auto desk = Desk("ws2001", "secret-2001", SubjectsOfAgent(Workstation2001()));
    ASSERT_TRUE(news_.WaitFor("connected"));
    broker_.Stop();
    ASSERT_TRUE(news_.WaitFor("disconnected: "));
    EXPECT_FALSE(desk->connected());
    // While the broker is down, the client library keeps retrying on its own, so connecting()
    // stays true.
    EXPECT_TRUE(desk->connecting()) << "the library reconnects";
    broker_.Start();
    ASSERT_TRUE(news_.WaitFor("reconnected"));
    EXPECT_TRUE(desk->connected());
    NatsPublisher bridge(PublisherOptions());
    ASSERT_EQ(bridge.Connect(), NatsPublisher::Outcome::kConnected);
    // A message published after the reconnection shows that the desk's subscriptions came back
    // with the link.
    bridge.Publish({"daduzo.fila"}, "after");
    EXPECT_TRUE(news_.WaitFor("received: after"));
}

TEST_F(NatsBridge, TheBridgeLogsInOnceAndPublishesWhatTheDesksRulesNeed) {
    LoopbackAmiServer ami;
    auto desk = Desk("ws2001", "secret-2001", SubjectsOfAgent(Workstation2001()));
    ASSERT_TRUE(news_.WaitFor("connected"));
    Bridge bridge(BridgeOptions("127.0.0.1", ami.port(), "daduzo", "s3cret", broker_.url()));
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!bridge.AmiUp() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(bridge.AmiUp());
    // Exactly one AMI connection was accepted, and its first bytes are the Login action with the
    // bridge's user and secret.
    EXPECT_EQ(ami.Accepted(), 1u);
    EXPECT_TRUE(
        ami.Received(0).starts_with("Action: Login\r\nUserName: daduzo\r\nSecret: s3cret\r\n\r\n"));

    const std::string mine = "Event: ExtensionStatus\r\nExten: 2001\r\nStatus: 1";
    const std::string queue =
        "Event: DeviceStateChange\r\nDevice: Queue:suporte_avail\r\nState: INUSE";
    // This event is for another desk. It is published for that desk but never reaches the 2001
    // desk.
    ami.Send(Event("Event: ExtensionStatus\r\nExten: 2002\r\nStatus: 1"));  // another desk's
    ami.Send(Event("Event: VarSet\r\nChannel: SIP/2001-00000001\r\nVariable: X"));  // no rule's
    ami.Send(Event(mine));
    // One block may hold half an event: the bridge frames as the desktop does.
    const std::string split = Event(queue);
    // The queue event is split at byte 20 across two sends. The bridge must join the pieces before
    // it matches the event against any rule.
    ami.Send(split.substr(0, 20));
    ami.Send(split.substr(20));
    ASSERT_TRUE(news_.WaitFor("received: " + Event(queue)));
    EXPECT_EQ(news_.Received(), (std::vector<std::string>{Event(mine), Event(queue)}));
    // Three messages are published: the 2002 event, the 2001 event and the queue event. The VarSet
    // event matches no rule and is not published.
    EXPECT_EQ(bridge.Published(), 3u);  // 2002's event too, for its own desk
}

// What `daduzo-bridge --workstation` prints for a workstation's config.ini,
// pasted into the broker's configuration, lets that desktop read everything
// its agents need there, and nothing of another desk's.
TEST(WorkstationEntry, PastedIntoTheBrokerItAdmitsTheDesktopToItsOwnSubjectsOnly) {
    const auto dir = std::filesystem::path(::testing::TempDir()) / "workstation-entry";
    std::filesystem::create_directories(dir);
    // A config.ini with CR LF line ends, holding the desk's extension and channel.
    std::ofstream(dir / "config.ini") << "Ramal:=2001\r\nCanal:=PJSIP/2001\r\n";
    // The program runs through the shell, which puts the password in its environment. Its stdout
    // is the configuration entry for this workstation.
    const std::string command = "DADUZO_WORKSTATION_PASSWORD=pw-2001 " +
                                std::string(DADUZO_BRIDGE_PROGRAM) + " --workstation --config " +
                                (dir / "config.ini").string() + " --agentes 1001,1002";
    std::string entry;
    FILE* out = ::popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    char buffer[4096];
    // Reads until fread returns 0, which is end of file or an error.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;)
        entry.append(buffer, n);
    // pclose returns the shell's wait status, and 0 means the program exited with 0. On failure
    // the output is shown.
    ASSERT_EQ(::pclose(out), 0) << entry;

    // The printed entry is pasted into the broker's authorization next to the bridge user.
    NatsServer broker(AuthorizationBlock({BridgeUser("bridge", "bridge-secret"), entry}));
    broker.Start();
    LinkNews news;
    NatsLink desk(news.Handlers());
    desk.SetUrl(broker.url());
    desk.SetUser("ws2001", "pw-2001");
    AgentState state;
    state.Ramal = "2001";
    state.Canal = "PJSIP/2001";
    state.CodAgente = "1002";
    std::vector<std::string> subjects = SubjectsOfAgent(state);
    // Agent 1003 was not in --agentes, so the broker refuses this one subscription while the link
    // still connects.
    subjects.push_back("daduzo.agente.1003");
    desk.SetSubjects(subjects);
    desk.Connect();
    ASSERT_TRUE(
        news.WaitFor("denied: Permissions Violation for Subscription to "
                     "\"daduzo.agente.1003\""));
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!desk.connected() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(desk.connected());

    NatsPublisher bridge({broker.url(), "bridge", "bridge-secret", {}});
    ASSERT_EQ(bridge.Connect(), NatsPublisher::Outcome::kConnected);
    bridge.Publish({"daduzo.ramal.2001"}, "ramal");
    bridge.Publish({"daduzo.canal.pjsip%2F2001"}, "canal");
    bridge.Publish({"daduzo.agente.1002"}, "agente");
    bridge.Publish({"daduzo.agente.1003"}, "another agent");
    bridge.Publish({"daduzo.fila"}, "fila");
    ASSERT_TRUE(news.WaitFor("received: fila"));
    // The ramal, channel, agent and queue subjects of this desk arrive. The message for agent 1003
    // does not.
    EXPECT_EQ(news.Received(), (std::vector<std::string>{"ramal", "canal", "agente", "fila"}));
}

// The broker behind TLS, as docs/NATS.md sets it up. SSL_CERT_FILE stands in
// for the workstation's store of trusted authorities, which the client
// library reads; the certificates come from tests/data/tls.
class BrokerTls : public ::testing::Test {
  protected:
    // Overwrite flag 1: each test points the client library at the test authority file.
    void SetUp() override { ::setenv("SSL_CERT_FILE", DADUZO_TEST_TLS_DIR "/ca.pem", 1); }

    // Builds a tls block with the given certificate, the shared server key and a 2-second
    // handshake time-out, followed by the workstation permissions.
    static std::string Config(const char* certificate) {
        const std::string dir = DADUZO_TEST_TLS_DIR;
        return "tls {\n  cert_file: \"" + dir + "/" + certificate + "\"\n  key_file: \"" + dir +
               "/server-key.pem\"\n  timeout: 2\n}\n" + WorkstationPermissions();
    }
    static std::string Url(const NatsServer& broker) {
        return "tls://127.0.0.1:" + std::to_string(broker.port());
    }
    static std::unique_ptr<NatsLink> Desk(const NatsServer& broker, LinkNews& news) {
        auto link = std::make_unique<NatsLink>(news.Handlers());
        link->SetUrl(Url(broker));
        link->SetUser("ws2001", "secret-2001");
        link->SetTimeouts(2000ms, 10000ms);
        link->SetSubjects(SubjectsOfAgent(Workstation2001()));
        link->Connect();
        return link;
    }
};

TEST_F(BrokerTls, ATrustedCertificateForTheAddressCarriesTheBridgesEvents) {
    NatsServer broker(Config("server.pem"));
    broker.Start();
    LinkNews news;
    auto desk = Desk(broker, news);
    ASSERT_TRUE(news.WaitFor("connected"));
    NatsPublisher bridge({Url(broker), "bridge", "bridge-secret", {}});
    ASSERT_EQ(bridge.Connect(), NatsPublisher::Outcome::kConnected);
    bridge.Publish({"daduzo.fila"}, "over TLS");
    ASSERT_TRUE(news.WaitFor("received: over TLS"));
}

TEST_F(BrokerTls, AnUntrustedOrMisnamedCertificateIsRefusedWithTheReason) {
    const struct {
        const char* certificate;
        const char* reason;
    } cases[] = {
        {"untrusted.pem", "self-signed certificate"},
        {"other-name.pem", "IP address mismatch"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.certificate);
        NatsServer broker(Config(c.certificate));
        broker.Start();
        LinkNews news;
        auto desk = Desk(broker, news);
        // The reason may appear in any taken line, not only in the connect_failed one, so every
        // taken line is searched. On failure, the last taken line is the one shown.
        ASSERT_TRUE(news.WaitFor("connect_failed: "));
        bool named = false;
        for (const std::string& n : news.Taken()) named |= n.find(c.reason) != std::string::npos;
        EXPECT_TRUE(named) << news.Taken().back();
        EXPECT_FALSE(desk->connected());
    }
}

}  // namespace
}  // namespace daduzo::testing
