// The data module's AMI link against a real server on loopback: login, ping,
// loss and reconnection, driven by the manual clock.
#include <gtest/gtest.h>

#include <thread>

#include "ami/data_module.h"
#include "core/manual_event_loop.h"
#include "core/text.h"
#include "support/loopback_ami_server.h"
#include "support/recording_views.h"

namespace daduzo {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using testing::LoopbackAmiServer;

constexpr char kPing[] = "Action: ping\r\n\r\n";

std::string LoginBytes(const std::string& user, const std::string& secret) {
    return "Action: Login\r\nUserName: " + user + "\r\nSecret: " + secret + "\r\n\r\n";
}

class NoStatusService : public StatusService {
  public:
    void GetAtendInfo(const std::string&) override {}
    void GetPendencia() override {}
};

class AmiLinkTest : public ::testing::Test {
  protected:
    AmiLinkTest() {
        state.ModoLog = true;
        state.Serv = "127.0.0.1";
        state.UserSrv = "daduzo";
        state.PassSrv = "s3cr3t";
        dm.SetStatusService(&service);
        dm.SetOnReconnected(
            [this] { reconnected_with_refresh_pending.push_back(state.AtualizaPendente); });
        dm.DataModuleCreate();
        dm.Telnet().SetPort(server.port());
    }

    // The log's labelled lines, without their stamped twins.
    std::vector<std::string> Entries() const {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < log.Memo1().size(); i += 2) out.push_back(log.Memo1()[i]);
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
    void ConnectAsTheWindowDoes() {
        dm.Telnet().Connect();
        ASSERT_TRUE(WaitFor([&] { return server.OpenConnections() == 1; }));
    }
    void LoseTheLink() {
        server.Drop();
        ASSERT_TRUE(WaitFor([&] { return !dm.Link().connected(); }));
    }

    LoopbackAmiServer server{LoopbackAmiServer::Mode::kSilent};
    AgentState state;
    ManualEventLoop loop;
    ActivityLog log{state, loop.clock()};
    testing::RecordingMainView view;
    NoStatusService service;
    TDM dm{state, log, loop, view};
    std::vector<bool> reconnected_with_refresh_pending;
};

TEST_F(AmiLinkTest, LoginGoesOutInsideConnectWithItsExactBytes) {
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
        dm.Telnet().Connect();
        EXPECT_TRUE(dm.TimerPing().running());
        EXPECT_TRUE(Received(i, c.wire)) << server.Received(i);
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

TEST_F(AmiLinkTest, PingsEveryTenSecondsAndAReconnectionTickWhileUpDoesNothing) {
    ConnectAsTheWindowDoes();
    const std::string login = LoginBytes("daduzo", "s3cr3t");
    ASSERT_TRUE(Received(0, login));
    loop.advance(milliseconds(9999));
    EXPECT_EQ(server.Received(0), login);
    loop.advance(milliseconds(1));
    EXPECT_TRUE(Received(0, login + kPing));

    const std::size_t logged = Entries().size();
    loop.advance(seconds(5));  // the reconnection tick at 15 s
    EXPECT_EQ(Entries().size(), logged);
    EXPECT_TRUE(view.writes.empty());
    EXPECT_FALSE(state.AtualizaPendente);
    EXPECT_EQ(server.Accepted(), 1u);

    loop.advance(seconds(5));
    EXPECT_TRUE(Received(0, login + kPing + kPing));
}

TEST_F(AmiLinkTest, ARefusedConnectIsRetriedEveryFifteenSecondsFromCreation) {
    server.Stop();
    loop.advance(seconds(5));
    EXPECT_THROW(dm.Telnet().Connect(), AmiError);  // the window's first attempt

    loop.advance(milliseconds(9999));  // 15 s after creation, not after that attempt
    EXPECT_TRUE(view.writes.empty());
    EXPECT_TRUE(log.Memo1().empty());
    loop.advance(milliseconds(1));
    EXPECT_EQ(view.writes,
              (std::vector<std::string>{"LNumero=Falha Conexão", "LNumeroSecund=Reconectando...",
                                        "LNumeroTime=", "LNumeroSecundTime="}));
    const std::vector<std::string> attempt = {"Sistema => Fazendo conexão no AMI.",
                                              "Sistema => Connection refused"};
    EXPECT_EQ(Entries(), attempt);
    EXPECT_FALSE(state.AtualizaPendente);
    EXPECT_FALSE(dm.TimerPing().running());

    loop.advance(seconds(15));
    EXPECT_EQ(EntriesFrom(2), attempt);
    EXPECT_TRUE(reconnected_with_refresh_pending.empty());
    EXPECT_TRUE(loop.errors().empty());
}

TEST_F(AmiLinkTest, ALostLinkComesBackAtTheNextTickWithLoginRefreshAndOldPingRhythm) {
    ConnectAsTheWindowDoes();  // at 0 s: pings fall due at 10, 20, 30 s
    const std::string login = LoginBytes("daduzo", "s3cr3t");
    loop.advance(seconds(10));
    ASSERT_TRUE(Received(0, login + kPing));

    const std::size_t logged = Entries().size();
    LoseTheLink();
    loop.run_posted();
    EXPECT_EQ(Entries().size(), logged);  // nothing happens at the moment of loss
    EXPECT_TRUE(view.writes.empty());

    loop.advance(seconds(5));  // 15 s
    ASSERT_TRUE(dm.Link().connected());
    EXPECT_TRUE(Received(1, login));
    EXPECT_EQ(view.Get("LNumero"), "Falha Conexão");
    EXPECT_EQ(EntriesFrom(logged),
              (std::vector<std::string>{
                  "Sistema => Fazendo conexão no AMI.", "Sistema => Iniciando Login no Servidor",
                  "AMI => Action: Login", "AMI => Envia => UserName: *********",
                  "AMI => Envia => Secret: *********", "AMI => "}));
    EXPECT_TRUE(state.AtualizaPendente);
    EXPECT_EQ(state.AtualizaHora, loop.clock().now());
    EXPECT_EQ(reconnected_with_refresh_pending, std::vector<bool>{true});

    loop.advance(seconds(5));  // 20 s: the old rhythm, no extra ping on connecting
    EXPECT_TRUE(Received(1, login + kPing));
    EXPECT_TRUE(loop.errors().empty());
}

TEST_F(AmiLinkTest, AServerThatComesBackIsReconnectedWithoutRestartingAnything) {
    ConnectAsTheWindowDoes();
    server.Stop();
    ASSERT_TRUE(WaitFor([&] { return !dm.Link().connected(); }));
    loop.advance(seconds(15));
    EXPECT_EQ(Entries().back(), "Sistema => Connection refused");
    EXPECT_FALSE(dm.Link().connected());

    server.Restart();
    loop.advance(seconds(15));
    EXPECT_TRUE(dm.Link().connected());
    EXPECT_TRUE(Received(1, LoginBytes("daduzo", "s3cr3t")));
    EXPECT_EQ(reconnected_with_refresh_pending, std::vector<bool>{true});
}

TEST_F(AmiLinkTest, AFailedWriteLogsTheLossClosesTheLinkAndTheTimerReconnects) {
    server.SetMode(LoopbackAmiServer::Mode::kDeaf);
    dm.Telnet().SetConnectTimeout(milliseconds(200));
    // Larger than what the socket buffers take in when nobody reads.
    state.UserSrv = std::string(16 << 20, 'u');
    dm.Telnet().Connect();
    EXPECT_FALSE(dm.Link().connected());
    const std::string refused = "AMI => Comando não enviado. AMI não esta conectado.";
    EXPECT_EQ(Entries(),
              (std::vector<std::string>{
                  "Sistema => Iniciando Login no Servidor", "AMI => Action: Login",
                  "AMI => Envia => UserName: *********",
                  "AMI: O sistema perdeu a conexão com o servidor.\n\rConnection timed out",
                  "AMI => Envia => Secret: *********", refused, "AMI => ", refused}));

    server.SetMode(LoopbackAmiServer::Mode::kSilent);
    state.UserSrv = "daduzo";
    loop.advance(seconds(15));
    EXPECT_TRUE(dm.Link().connected());
    EXPECT_TRUE(Received(1, LoginBytes("daduzo", "s3cr3t")));
}

TEST_F(AmiLinkTest, BlocksStillQueuedWhenTheDataModuleGoesAreDropped) {
    auto owned = std::make_unique<TDM>(state, log, loop, view);
    owned->Telnet().SetHost("127.0.0.1");
    owned->Telnet().SetPort(server.port());
    owned->Telnet().Connect();
    ASSERT_TRUE(WaitFor([&] { return server.OpenConnections() == 1; }));
    server.Send("Event: FullyBooted\r\n\r\n");
    server.Drop();
    // The reader hands the block over before it sees the close; wait without
    // running the loop so the block stays queued.
    const auto limit = std::chrono::steady_clock::now() + seconds(5);
    while (owned->Link().connected() && std::chrono::steady_clock::now() < limit) {
        std::this_thread::yield();
    }
    ASSERT_FALSE(owned->Link().connected());
    owned.reset();
    EXPECT_GE(loop.run_posted(), 1);
    EXPECT_TRUE(loop.errors().empty());
}

}  // namespace
}  // namespace daduzo
