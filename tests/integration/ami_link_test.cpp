// The data module's AMI link against a real server on loopback: login and its
// refusal, ping, loss seen at once, a dead link and reconnection, driven by
// the manual clock.
#include <gtest/gtest.h>

#include <thread>

#include "ami/data_module.h"
#include "core/text.h"
#include "support/counting_status_service.h"
#include "support/expanded_log.h"
#include "support/loopback_ami_server.h"
#include "support/manual_event_loop.h"
#include "support/recording_views.h"

namespace daduzo {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using testing::LoopbackAmiServer;

constexpr char kPing[] = "Action: ping\r\n\r\n";
constexpr char kAccepted[] = "Response: Success\r\nMessage: Authentication accepted\r\n\r\n";
constexpr char kRefused[] = "Response: Error\r\nMessage: Authentication failed\r\n\r\n";

std::string LoginBytes(const std::string& user, const std::string& secret) {
    return "Action: Login\r\nUserName: " + user + "\r\nSecret: " + secret + "\r\n\r\n";
}

class AmiLinkTest : public ::testing::Test {
  protected:
    AmiLinkTest() {
        state.ModoLog = true;
        state.Serv = "127.0.0.1";
        state.UserSrv = "daduzo";
        state.PassSrv = "s3cr3t";
        dm.SetStatusService(&service);
        dm.DataModuleCreate();
        dm.Telnet().SetPort(server.port());
    }

    // The log's labelled lines, without their stamped twins, repeats written out.
    std::vector<std::string> Entries() const {
        std::vector<std::string> out;
        const auto memo1 = testing::Expanded(log.Memo1(), 2);
        for (std::size_t i = 0; i < memo1.size(); i += 2) out.push_back(memo1[i]);
        return out;
    }
    std::vector<std::string> EntriesFrom(std::size_t first) const {
        auto all = Entries();
        return {all.begin() + std::min(first, all.size()), all.end()};
    }
    bool WaitFor(const std::function<bool()>& pred) { return loop.wait_until(pred); }
    bool Received(std::size_t connection, const std::string& bytes) {
        return WaitFor([&] { return server.Received(connection) == bytes; });
    }
    bool Saw(const std::string& event) {
        return WaitFor([&] { return events.Count(event) > 0; });
    }
    // The window's first connection, answered by the server's acceptance.
    void ConnectAndLogIn(std::size_t connection = 0) {
        dm.Connect();
        ASSERT_TRUE(Received(connection, LoginBytes(state.UserSrv, state.PassSrv)));
        server.Send(kAccepted);
        ASSERT_TRUE(WaitFor([&] { return dm.connected(); }));
    }

    LoopbackAmiServer server{LoopbackAmiServer::Mode::kSilent};
    AgentState state;
    ManualEventLoop loop;
    ActivityLog log{state, loop.clock()};
    testing::RecordingMainEvents events;
    testing::CountingStatusService service;
    TDM dm{state, log, loop, events};
};

TEST_F(AmiLinkTest, LoginGoesOutFirstWithItsExactBytes) {
    struct Case {
        const char* name;
        std::string user, secret, wire;
    } cases[] = {
        {"plain", "daduzo", "s3cr3t", LoginBytes("daduzo", "s3cr3t")},
        {"empty credentials", "", "", "Action: Login\r\nUserName: \r\nSecret: \r\n\r\n"},
        {"non-ASCII secret", "ana", "senhaé€1", LoginBytes("ana", "senha??1")},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        state.UserSrv = c.user;
        state.PassSrv = c.secret;
        dm.Connect();
        EXPECT_TRUE(Received(i, c.wire)) << server.Received(i);
        EXPECT_TRUE(dm.TimerPing().running());
        EXPECT_EQ(c.wire.size(), 15 + (12 + text::CodePointCount(c.user)) +
                                     (10 + text::CodePointCount(c.secret)) + 2);
        dm.Telnet().Close();
    }
    const std::vector<std::string> one_login = {
        "Sistema => Iniciando Login no Servidor", "AMI => Action: Login",
        "AMI => Envia => UserName: *********", "AMI => Envia => Secret: *********", "AMI => "};
    EXPECT_EQ(EntriesFrom(0), [&] {
        std::vector<std::string> three;
        for (int i = 0; i < 3; ++i) three.insert(three.end(), one_login.begin(), one_login.end());
        return three;
    }());
}

// Web requests wait for the server's word: a connection whose login is not
// yet accepted (or refused) does not count as up.
TEST_F(AmiLinkTest, TheLinkIsUpOnceTheLoginIsAcceptedAndThenTheWindowRefreshes) {
    dm.Connect();
    ASSERT_TRUE(Received(0, LoginBytes("daduzo", "s3cr3t")));
    loop.run_posted();
    EXPECT_FALSE(dm.connected());
    EXPECT_FALSE(state.AtualizaPendente);
    // The greeting has no blank line after it and arrives joined to the reply.
    server.Send(std::string("Asterisk Call Manager/5.0.1\r\n") + kAccepted);
    ASSERT_TRUE(WaitFor([&] { return dm.connected(); }));
    EXPECT_TRUE(state.AtualizaPendente);
    EXPECT_EQ(events.health.state, AmiHealth::State::kUp);
    loop.advance(milliseconds(600));
    EXPECT_EQ(service.calls, std::vector<std::string>{"GetAtendInfo()"});
}

TEST_F(AmiLinkTest, PingsEveryTenSecondsAndAReconnectionTickWhileUpDoesNothing) {
    ConnectAndLogIn();
    const std::string login = LoginBytes("daduzo", "s3cr3t");
    loop.advance(milliseconds(9999));
    EXPECT_EQ(server.Received(0), login);
    loop.advance(milliseconds(1));
    EXPECT_TRUE(Received(0, login + kPing));
    const std::size_t before_pong = Entries().size();
    server.Send("Response: Success\r\nPing: Pong\r\n\r\n");
    ASSERT_TRUE(WaitFor([&] { return Entries().size() == before_pong + 1; }));

    const std::size_t logged = Entries().size();
    loop.advance(seconds(5));  // the reconnection tick at 15 s
    EXPECT_EQ(Entries().size(), logged);
    EXPECT_EQ(server.Accepted(), 1u);

    loop.advance(seconds(5));
    EXPECT_TRUE(Received(0, login + kPing + kPing));
    EXPECT_TRUE(dm.connected());
}

TEST_F(AmiLinkTest, AFailedFirstConnectionIsShownAtOnceAndRetriedEveryFifteenSeconds) {
    server.Stop();
    loop.advance(seconds(5));
    dm.Connect();  // the window's first attempt
    ASSERT_TRUE(Saw("Ami=down:Connection refused"));
    EXPECT_EQ(Entries(), std::vector<std::string>{"AMI: Erro na conexão-Connection refused"});
    EXPECT_FALSE(dm.TimerPing().running());

    loop.advance(seconds(10));  // 15 s after creation, not after that attempt
    ASSERT_TRUE(WaitFor([&] { return Entries().size() == 3; }));
    const std::vector<std::string> attempt = {"Sistema => Fazendo conexão no AMI.",
                                              "Sistema => Connection refused"};
    EXPECT_EQ(EntriesFrom(1), attempt);
    EXPECT_FALSE(state.AtualizaPendente);
    EXPECT_TRUE(loop.errors().empty());
}

// Closed, reset or announced: the window shows it at that moment, and the
// attempts keep their 15 s rhythm.
TEST_F(AmiLinkTest, ALossIsShownAtOnceAndTheNextTickReconnects) {
    struct Case {
        const char* name;
        std::function<void(LoopbackAmiServer&)> lose;
        std::string reason;
    } cases[] = {
        {"orderly close", [](LoopbackAmiServer& s) { s.Drop(); },
         "Connection closed by the server"},
        {"reset", [](LoopbackAmiServer& s) { s.Drop(true); }, "Connection reset by peer"},
        {"shutdown event",
         [](LoopbackAmiServer& s) {
             s.Send(
                 "Event: Shutdown\r\nPrivilege: system,all\r\nShutdown: Cleanly\r\n"
                 "Restart: True\r\n\r\n");
         },
         "O servidor AMI está parando (Shutdown)."},
    };
    std::size_t connection = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectAndLogIn(connection++);
        events.events.clear();
        c.lose(server);
        ASSERT_TRUE(Saw("Ami=down:" + c.reason)) << ::testing::PrintToString(events.events);
        EXPECT_FALSE(dm.connected());
        EXPECT_EQ(Entries().back(),
                  "AMI: O sistema perdeu a conexão com o servidor.\n\r" + c.reason);

        loop.advance(seconds(15));
        EXPECT_TRUE(Received(connection, LoginBytes("daduzo", "s3cr3t")));
        server.Send(kAccepted);
        ASSERT_TRUE(WaitFor([&] { return dm.connected(); }));
        EXPECT_TRUE(state.AtualizaPendente);
        dm.Telnet().Close();
        ++connection;
        loop.run_posted();
    }
}

// A link that died without a close (cable, VPN, power) answers nothing: two
// ping periods of silence end it.
TEST_F(AmiLinkTest, ASilentServerIsDeclaredLostWithinTwoPingPeriods) {
    ConnectAndLogIn();
    loop.advance(seconds(10));  // ping, no pong
    EXPECT_TRUE(dm.connected());
    loop.advance(seconds(10));
    ASSERT_TRUE(Saw("Ami=down:Nenhuma resposta do servidor em 20 s."));
    EXPECT_FALSE(dm.connected());
    EXPECT_TRUE(WaitFor([&] { return server.OpenConnections() == 0; }));
    loop.advance(seconds(15));
    EXPECT_TRUE(Received(1, LoginBytes("daduzo", "s3cr3t")));
}

// A user-interface thread held busy (a long line laid out, a slow disk) for
// 30 s while the server keeps talking: the blocks wait unhandled and the ping
// tick comes first, yet what the link heard keeps it up.
TEST_F(AmiLinkTest, ABusyWindowDoesNotMakeALiveServerLookSilent) {
    ConnectAndLogIn();
    const std::string event = "Event: VarSet\r\nVariable: x\r\n\r\n";
    // Waits for the link's thread only: nothing posted runs meanwhile.
    const auto arrived = [&] {
        const auto limit = std::chrono::steady_clock::now() + seconds(5);
        while (dm.Telnet().LastReceived() != loop.clock().now()) {
            if (std::chrono::steady_clock::now() > limit) return false;
            std::this_thread::sleep_for(milliseconds(1));
        }
        return true;
    };
    for (int i = 0; i < 3; ++i) {
        loop.manual_clock().advance(milliseconds(1));  // so that the new stamp differs
        server.Send(event);
        ASSERT_TRUE(arrived());
        loop.busy(seconds(10));
        EXPECT_TRUE(dm.connected()) << "after " << (i + 1) * 10 << " s busy";
    }
    EXPECT_EQ(events.Count("Ami=down:Nenhuma resposta do servidor em 20 s."), 0);
    loop.run_posted();
    EXPECT_TRUE(dm.connected());
    EXPECT_EQ(server.OpenConnections(), 1u);
}

TEST_F(AmiLinkTest, ARefusedLoginIsShownAndTheAttemptsAreSpacedOut) {
    for (const char* message : {"Authentication failed", "Login Already In Use"}) {
        SCOPED_TRACE(message);
        const std::size_t first = server.Accepted();
        dm.Connect();
        ASSERT_TRUE(WaitFor([&] { return server.Accepted() == first + 1; }));
        server.Send(std::string("Response: Error\r\nMessage: ") + message + "\r\n\r\n");
        ASSERT_TRUE(Saw(std::string("Ami=refused:") + message));
        EXPECT_FALSE(dm.connected());
        EXPECT_EQ(Entries().back(), std::string("AMI: Login recusado pelo servidor: ") + message);
        loop.advance(seconds(1));
        EXPECT_FALSE(state.AtualizaPendente);

        // Refused again at every attempt: 15 s, 30 s, 1 min, 2 min, then 5 min apart.
        std::vector<int> gaps;
        int waited = 0;
        while (gaps.size() < 6) {
            const std::size_t before = server.Accepted();
            loop.advance(seconds(15));
            waited += 15;
            // Connect marks the attempt at once; only then is there one to wait for.
            if (!dm.Telnet().connecting() && !dm.Telnet().connected()) continue;
            ASSERT_TRUE(WaitFor([&] { return server.Accepted() > before; }));
            gaps.push_back(waited);
            waited = 0;
            server.Send(kRefused);
            ASSERT_TRUE(WaitFor([&] { return server.OpenConnections() == 0; }));
            loop.run_posted();
        }
        EXPECT_EQ(gaps, (std::vector<int>{15, 30, 60, 120, 300, 300}));
        EXPECT_EQ(events.health.state, AmiHealth::State::kRefused);

        // A login that succeeds resets the spacing.
        loop.advance(seconds(300));
        ASSERT_TRUE(WaitFor([&] { return server.OpenConnections() == 1; }));
        server.Send(kAccepted);
        ASSERT_TRUE(WaitFor([&] { return dm.connected(); }));
        EXPECT_EQ(events.health.state, AmiHealth::State::kUp);
        dm.Telnet().Close();
        loop.run_posted();
    }
}

TEST_F(AmiLinkTest, AFailedWriteEndsTheLinkAndTheTimerReconnects) {
    server.SetMode(LoopbackAmiServer::Mode::kDeaf);
    dm.Telnet().SetConnectTimeout(milliseconds(200));
    // Larger than what the socket buffers take in when nobody reads.
    state.UserSrv = std::string(16 << 20, 'u');
    dm.Connect();
    // Converting and queuing 16 MB is slow under the sanitizers: wait longer.
    ASSERT_TRUE(loop.wait_until([&] { return events.Count("Ami=down:Connection timed out") > 0; },
                                seconds(60)));
    EXPECT_EQ(Entries().back(),
              "AMI: O sistema perdeu a conexão com o servidor.\n\rConnection timed out");

    server.SetMode(LoopbackAmiServer::Mode::kSilent);
    state.UserSrv = "daduzo";
    loop.advance(seconds(15));
    EXPECT_TRUE(Received(1, LoginBytes("daduzo", "s3cr3t")));
}

TEST_F(AmiLinkTest, NewsStillQueuedWhenTheDataModuleGoesIsDropped) {
    auto owned = std::make_unique<TDM>(state, log, loop, events);
    owned->Telnet().SetHost("127.0.0.1");
    owned->Telnet().SetPort(server.port());
    owned->Connect();
    ASSERT_TRUE(WaitFor([&] { return server.OpenConnections() == 1; }));
    server.Send("Event: FullyBooted\r\n\r\n");
    server.Drop();
    // The I/O thread hands the block over before it sees the close; wait
    // without running the loop so the news stays queued.
    const auto limit = std::chrono::steady_clock::now() + seconds(5);
    while (owned->Telnet().connected() && std::chrono::steady_clock::now() < limit) {
        std::this_thread::yield();
    }
    ASSERT_FALSE(owned->Telnet().connected());
    owned.reset();
    EXPECT_GE(loop.run_posted(), 1);
    EXPECT_TRUE(loop.errors().empty());
}

}  // namespace
}  // namespace daduzo
