// The data module's AMI link against servers that misbehave: killed and
// restarted at random moments, silent, flooding, babbling, hanging up early.
// Real sockets on loopback; the manual clock drives the reconnection timer.
#include <dirent.h>
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "ami/data_module.h"
#include "support/counting_status_service.h"
#include "support/loopback_ami_server.h"
#include "support/manual_event_loop.h"
#include "support/recording_views.h"

namespace daduzo {
namespace {

using std::chrono::seconds;
using testing::LoopbackAmiServer;

const std::string kLogin = "Action: Login\r\nUserName: daduzo\r\nSecret: s3cr3t\r\n\r\n";
constexpr char kPing[] = "Action: ping\r\n\r\n";

std::size_t OpenDescriptors() {
    std::size_t n = 0;
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr) return 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.') ++n;
    }
    ::closedir(dir);
    return n - 1;  // the directory stream's own descriptor
}

class AmiFaultTest : public ::testing::Test {
  protected:
    explicit AmiFaultTest(LoopbackAmiServer::Mode mode = LoopbackAmiServer::Mode::kAmi)
        : server(mode) {
        state.ModoLog = true;
        state.Serv = "127.0.0.1";
        state.UserSrv = "daduzo";
        state.PassSrv = "s3cr3t";
        dm.SetStatusService(&service);
        dm.DataModuleCreate();
        dm.Telnet().SetPort(server.port());
    }

    bool WaitFor(const std::function<bool()>& pred) { return loop.wait_until(pred); }
    int Refused() const {
        int n = 0;
        for (const auto& line : log.Memo1()) n += line == "Sistema => Connection refused";
        return n;
    }

    // True once the link is up on the newest connection and the server has
    // the whole login from it.
    bool LoggedInOnLatest() {
        const std::size_t n = server.Accepted();
        return dm.connected() && n > 0 && server.OpenConnections() == 1 &&
               server.Received(n - 1).starts_with(kLogin);
    }

    LoopbackAmiServer server;
    AgentState state;
    ManualEventLoop loop;
    ActivityLog log{state, loop.clock()};
    testing::RecordingMainEvents events;
    testing::CountingStatusService service;
    TDM dm{state, log, loop, events};
};

// How the server goes away in one round.
enum class Kill {
    kMidMessage,   // half an event sent, then an orderly close
    kReset,        // connection reset
    kProcessDown,  // listener gone too: the next attempt is refused
    kMidLogin,     // dropped while the new connection's login is arriving
};

TEST_F(AmiFaultTest, ServerKilledAndRestartedFiftyTimesIsReconnectedEveryTime) {
    dm.Connect();
    ASSERT_TRUE(WaitFor([&] { return LoggedInOnLatest(); }));
    loop.run_posted();
    const std::size_t descriptors = OpenDescriptors();

    std::mt19937 rng(20240607);
    std::uniform_int_distribution<int> pick(0, 3);
    std::uniform_int_distribution<std::size_t> cut(0, kLogin.size() - 1);
    int refused_attempts = 0;
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const auto kill = static_cast<Kill>(pick(rng));
        const std::size_t accepted = server.Accepted();
        std::thread killer;
        switch (kill) {
            case Kill::kMidMessage:
                server.Send("Event: Newchannel\r\nChannel: SIP/2001-0000");
                server.Drop();
                break;
            case Kill::kReset:
                server.Drop(true);
                break;
            case Kill::kProcessDown:
                server.Stop();
                ASSERT_TRUE(WaitFor([&] { return !dm.Telnet().connected(); }));
                loop.advance(seconds(15));
                ++refused_attempts;
                // The attempt is refused before the server is back.
                ASSERT_TRUE(WaitFor([&] { return Refused() == refused_attempts; }));
                server.Restart();
                break;
            case Kill::kMidLogin: {
                server.Drop();
                // The next connection is dropped once `bytes` of its login are in.
                const std::size_t bytes = cut(rng);
                killer = std::thread([this, accepted, bytes] {
                    const auto limit = std::chrono::steady_clock::now() + seconds(10);
                    while (std::chrono::steady_clock::now() < limit &&
                           server.Received(accepted).size() < std::max<std::size_t>(bytes, 1)) {
                        std::this_thread::yield();
                    }
                    server.Drop(bytes % 2 == 0);
                });
                break;
            }
        }
        ASSERT_TRUE(WaitFor([&] { return !dm.Telnet().connected(); }));
        loop.advance(seconds(15));
        if (killer.joinable()) {
            // The login goes out when the loop hands the connection over.
            WaitFor([&] { return !server.Received(accepted).empty(); });
            killer.join();
            ASSERT_TRUE(WaitFor([&] { return !dm.Telnet().connected(); }));
            loop.advance(seconds(15));
        }
        ASSERT_TRUE(WaitFor([&] { return LoggedInOnLatest(); }))
            << "accepted " << server.Accepted() << ", received "
            << server.Received(server.Accepted() - 1);
    }

    loop.run_posted();
    EXPECT_EQ(OpenDescriptors(), descriptors);
    // One login per round, plus one for each mid-login round whose first new
    // connection was cut; every loss was shown when it happened.
    EXPECT_GE(events.Count("Ami=up:"), 51);
    int downs = 0;
    for (const auto& e : events.events) downs += e.starts_with("Ami=down:");
    EXPECT_GE(downs, 50);
    EXPECT_EQ(Refused(), refused_attempts);
    EXPECT_TRUE(dm.connected());
    EXPECT_TRUE(loop.errors().empty());
}

class SilentAmiFaultTest : public AmiFaultTest {
  protected:
    SilentAmiFaultTest() : AmiFaultTest(LoopbackAmiServer::Mode::kSilent) {}
};

// Nothing at all for two ping periods: the link is taken for dead (the
// login never answered, no pong) and made again at the next tick.
TEST_F(SilentAmiFaultTest, AServerThatNeverSpeaksIsDroppedAndTriedAgain) {
    dm.Connect();
    ASSERT_TRUE(WaitFor([&] { return server.Received(0) == kLogin; }));
    loop.advance(seconds(10));
    EXPECT_TRUE(WaitFor([&] { return server.Received(0) == kLogin + kPing; }));
    loop.advance(seconds(10));
    ASSERT_TRUE(WaitFor([&] { return server.OpenConnections() == 0; }));
    EXPECT_EQ(events.events.back(), "Ami=down:Nenhuma resposta do servidor em 20 s.");
    loop.advance(seconds(10));
    EXPECT_TRUE(WaitFor([&] { return server.Received(1) == kLogin; }));
    EXPECT_FALSE(dm.connected());
    EXPECT_TRUE(loop.errors().empty());
}

TEST_F(SilentAmiFaultTest, AServerThatHangsUpAfterTheGreetingIsReconnected) {
    dm.Connect();
    // The login read first: a close with unread bytes would be a reset.
    ASSERT_TRUE(WaitFor([&] { return server.Received(0) == kLogin; }));
    server.Send("Asterisk Call Manager/5.0.1\r\n");
    server.Drop();
    ASSERT_TRUE(WaitFor([&] { return !dm.Telnet().connected(); }));
    loop.run_posted();

    loop.advance(seconds(15));
    EXPECT_TRUE(WaitFor([&] { return server.Received(1) == kLogin; }));
    EXPECT_TRUE(dm.Telnet().connected());
    EXPECT_GE(events.Count("Ami=down:Connection closed by the server"), 1);
    // An unfinished message outlives its connection.
    EXPECT_EQ(dm.Framer().Pending(), "Asterisk Call Manager/5.0.1|_|#");
    EXPECT_TRUE(loop.errors().empty());
}

// The received text is bounded and the stream recovers at the next message.
TEST_F(SilentAmiFaultTest, FloodsAndGarbageNeitherGrowTheBufferNorBreakTheLink) {
    std::mt19937 rng(7);
    std::string random_bytes(1 << 20, '\0');
    for (char& c : random_bytes) c = static_cast<char>(rng());
    random_bytes.back() = 'x';
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"10 MB without a separator", std::string(10 << 20, 'x')},
        {"10 MB of lines without a blank one",
         [] {
             std::string s;
             while (s.size() < (10u << 20)) s += "Variable: abcdefghijklmnopqrstuvwxyz\r\n";
             return s + "Variable: last";
         }()},
        {"1 MB of random bytes", random_bytes},
    };
    dm.Connect();
    ASSERT_TRUE(WaitFor([&] { return server.OpenConnections() == 1; }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.Send(c.bytes);
        // Ends whatever the case left unfinished, then starts a marker message.
        server.Send("\r\n\r\nEvent: Marker");
        std::size_t largest = 0;
        ASSERT_TRUE(WaitFor([&] {
            largest = std::max(largest, dm.Framer().Pending().size());
            return dm.Framer().Pending() == "Event: Marker";
        }));
        EXPECT_LE(largest, AmiFramer::kDefaultMaxUnfinished + (16 << 10) * 2);
        server.Send("\r\n\r\n");
        ASSERT_TRUE(WaitFor([&] { return dm.Framer().Pending().empty(); }));
        EXPECT_TRUE(dm.Telnet().connected());
    }
    EXPECT_EQ(server.Accepted(), 1u);
    EXPECT_TRUE(loop.errors().empty());
}

}  // namespace
}  // namespace daduzo
