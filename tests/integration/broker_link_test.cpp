// The data module reading its events from a real nats-server instead of an
// AMI session: the broker's user check as our login, the bridge's news of its
// AMI session as the link's state, the subjects following the agent, the
// broker's loss and return, driven by the manual clock.
#include <gtest/gtest.h>

#include "ami/bridge_status.h"
#include "ami/data_module.h"
#include "bridge/nats_publisher.h"
#include "support/counting_status_service.h"
#include "support/manual_event_loop.h"
#include "support/nats_server.h"
#include "support/recording_views.h"

namespace daduzo {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using testing::NatsServer;
using Ami = BridgeStatus::Ami;
using State = AmiHealth::State;

class BrokerLinkTest : public ::testing::Test {
  protected:
    void SetUp() override { broker.Start(); }

    void Create(const std::string& password) {
        state.ModoLog = true;
        state.Ramal = "2001";
        state.Canal = "SIP/2001";
        state.Nats = broker.url();
        state.UserNats = "ws2001";
        state.PassNats = password;
        dm.SetStatusService(&service);
        dm.DataModuleCreate();
        ASSERT_NE(dm.Broker(), nullptr);
    }
    // Connected to the broker, and the bridge says Asterisk is up.
    void ConnectUp() {
        Create("secret-2001");
        dm.Connect();
        ASSERT_TRUE(WaitFor([&] { return dm.Broker()->connected(); }));
        Says(Ami::kUp);
        ASSERT_TRUE(WaitFor([&] { return dm.connected(); }));
    }
    bool WaitFor(const std::function<bool()>& pred) { return loop.wait_until(pred); }
    bool HasEntry(const std::string& text) const {
        for (const auto& line : log.Memo1()) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }
    NatsPublisher& Bridge() {
        if (!bridge_) {
            bridge_ = std::make_unique<NatsPublisher>(
                NatsPublisher::Options{broker.url(), "bridge", "bridge-secret", {}});
            EXPECT_EQ(bridge_->Connect(), NatsPublisher::Outcome::kConnected);
        }
        return *bridge_;
    }
    void Publish(const std::string& subject, const std::string& event) {
        Bridge().Publish({subject}, event + "\r\n\r\n");
    }
    // The bridge's news of its AMI session, as daduzo-bridge publishes it.
    void Says(Ami ami, const std::string& reason = "") {
        BridgeStatus s;
        s.ami = ami;
        s.reason = reason;
        s.asterisk = "127.0.0.1:5038";
        Bridge().PublishNews(std::string(kBridgeSubject), BridgeStatusBody(s));
    }
    std::size_t AmiChanges() const {
        std::size_t n = 0;
        for (const auto& e : events.events) n += e.starts_with("Ami=");
        return n;
    }
    // Until the window has been told `state`.
    bool Shows(State s) {
        return WaitFor([&] { return events.health.state == s; });
    }

    NatsServer broker{testing::WorkstationPermissions()};
    AgentState state;
    ManualEventLoop loop;
    ActivityLog log{state, loop.clock()};
    testing::RecordingMainEvents events;
    testing::CountingStatusService service;
    TDM dm{state, log, loop, events};
    std::unique_ptr<NatsPublisher> bridge_;
};

TEST_F(BrokerLinkTest, AnAcceptedUserWaitsForTheBridgesWordThenEventsRunTheRules) {
    Create("secret-2001");
    dm.Connect();
    ASSERT_TRUE(WaitFor([&] { return dm.Broker()->connected(); }));
    loop.run_posted();
    EXPECT_EQ(events.health.state, State::kConnecting) << "nothing known of Asterisk yet";
    EXPECT_FALSE(dm.connected());
    EXPECT_FALSE(state.AtualizaPendente);

    Says(Ami::kUp);
    ASSERT_TRUE(Shows(State::kUp));
    EXPECT_TRUE(dm.connected());
    EXPECT_TRUE(state.AtualizaPendente) << "a refresh once up, as after an AMI login";
    EXPECT_NE(events.health.broker.find("Broker NATS: conectado (" + broker.url() +
                                        "). daduzo-bridge: conectado ao Asterisk (127.0.0.1:5038)"),
              std::string::npos)
        << events.health.broker;
    state.AtualizaPendente = false;

    Publish("daduzo.ramal.2001", "Event: ExtensionStatus\r\nExten: 2001\r\nStatus: 1");
    EXPECT_TRUE(WaitFor([&] { return state.AtualizaPendente; }));
    EXPECT_FALSE(HasEntry("AMI => Action")) << "nothing is sent to the broker";
}

// What the bridge says of Asterisk is what a direct desk would show; the
// tool tip's broker line names the bridge's side.
TEST_F(BrokerLinkTest, TheLinkShowsWhatTheBridgeSaysOfAsterisk) {
    ConnectUp();
    const struct {
        Ami ami;
        const char* reason;
        State shown;
        const char* shown_reason;
        const char* broker;
    } cases[] = {
        {Ami::kDown, "Connection refused", State::kDown, "Connection refused",
         "daduzo-bridge: sem conexão com o Asterisk (127.0.0.1:5038)."},
        {Ami::kRefused, "Authentication failed", State::kRefused, "Authentication failed",
         "daduzo-bridge: login recusado pelo Asterisk (127.0.0.1:5038); verifique o usuário AMI"},
        {Ami::kConnecting, "", State::kConnecting, "",
         "daduzo-bridge: conectando ao Asterisk (127.0.0.1:5038)."},
        {Ami::kStopped, "", State::kDown, "O daduzo-bridge parou.", "daduzo-bridge: parado."},
        {Ami::kUp, "", State::kUp, "", "daduzo-bridge: conectado ao Asterisk (127.0.0.1:5038)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown_reason);
        const std::size_t told = AmiChanges();
        Says(c.ami, c.reason);
        ASSERT_TRUE(WaitFor([&] { return AmiChanges() > told; }));
        EXPECT_EQ(events.health.state, c.shown);
        EXPECT_EQ(events.health.reason, c.shown_reason);
        EXPECT_NE(events.health.broker.find(c.broker), std::string::npos) << events.health.broker;
        EXPECT_EQ(dm.connected(), c.shown == State::kUp);
    }
    // The same news again is no change.
    const std::size_t told = AmiChanges();
    Says(Ami::kUp);
    Publish("daduzo.fila", "Event: UserEvent\r\nUserEvent: DaduzoUpdate\r\nHeader1: fila");
    ASSERT_TRUE(WaitFor([&] { return HasEntry("DaduzoUpdate"); }));
    EXPECT_EQ(AmiChanges(), told);
}

TEST_F(BrokerLinkTest, ABridgeSilentForThreeHeartbeatsIsALostLink) {
    ConnectUp();
    state.AtualizaPendente = false;
    loop.advance(milliseconds(6000));  // three periods of 2 s, nothing heard
    EXPECT_EQ(events.health.state, State::kUp);
    loop.advance(milliseconds(100));
    EXPECT_EQ(events.health.state, State::kDown);
    EXPECT_EQ(events.health.reason, "Nenhum sinal do daduzo-bridge em 6 s.");
    EXPECT_NE(events.health.broker.find("daduzo-bridge: sem sinal."), std::string::npos);
    EXPECT_FALSE(dm.connected());

    Says(Ami::kUp);  // a heartbeat again: the status is asked for again
    ASSERT_TRUE(Shows(State::kUp));
    loop.run_posted();
    EXPECT_TRUE(state.AtualizaPendente);
}

TEST_F(BrokerLinkTest, AsteriskBackOrANewBridgeRunReloadsTheStatus) {
    ConnectUp();
    state.AtualizaPendente = false;
    Says(Ami::kUp);                           // a heartbeat of the same run
    Publish("daduzo.fila", "Event: VarSet");  // something after it, to know it was read
    ASSERT_TRUE(WaitFor([&] { return HasEntry("VarSet"); }));
    EXPECT_FALSE(state.AtualizaPendente);

    Says(Ami::kDown, "Connection refused");
    ASSERT_TRUE(Shows(State::kDown));
    Says(Ami::kUp);
    ASSERT_TRUE(Shows(State::kUp));
    EXPECT_TRUE(state.AtualizaPendente) << "Asterisk is back";
    state.AtualizaPendente = false;

    bridge_.reset();  // a new run: the bridge restarted
    Says(Ami::kUp);
    EXPECT_TRUE(WaitFor([&] { return state.AtualizaPendente; })) << "a new bridge run";
}

TEST_F(BrokerLinkTest, TheSubjectsFollowTheAgentCode) {
    ConnectUp();
    state.AtualizaPendente = false;
    state.CodAgente = "1001";         // as a status answer sets it
    loop.advance(milliseconds(100));  // the refresh timer's tick notices
    const auto since = loop.clock().now();
    // The new subscription may still be on its way: publish until it is heard.
    bool heard = false;
    for (int attempt = 0; attempt < 25 && !heard; ++attempt) {
        Publish("daduzo.agente.1001", "Event: DeviceStateChange\r\nDevice: Local/1001@agentes");
        heard = loop.wait_until([&] { return state.AtualizaPendente; }, milliseconds(200));
    }
    ASSERT_TRUE(heard);
    EXPECT_GE(state.AtualizaHora, since);
}

TEST_F(BrokerLinkTest, ARefusedUserIsShownAsARefusedLoginAndSpacedOut) {
    Create("wrong");
    dm.Connect();
    ASSERT_TRUE(Shows(State::kRefused));
    EXPECT_EQ(events.health.reason, "Authorization Violation");
    EXPECT_NE(events.health.broker.find("Broker NATS: usuário recusado"), std::string::npos);
    EXPECT_TRUE(HasEntry("Login recusado pelo servidor: Authorization Violation"));
    EXPECT_FALSE(dm.connected());
    // 15 s, then 30 s: the second refusal waits two reconnection periods.
    loop.advance(seconds(15));
    ASSERT_TRUE(WaitFor([&] { return !dm.Broker()->connecting(); }));
    const std::size_t lines = log.Memo1().size();
    loop.advance(seconds(15));
    loop.run_posted();
    EXPECT_EQ(log.Memo1().size(), lines) << "no attempt 15 s after the second refusal";
}

// The client library reconnects by itself; the window shows the broker down
// meanwhile, and once back the status is asked for again.
TEST_F(BrokerLinkTest, BrokerGoneIsShownAndTheLinkComesBackByItselfWithAReload) {
    ConnectUp();
    state.AtualizaPendente = false;
    broker.Stop();
    ASSERT_TRUE(Shows(State::kDown));
    EXPECT_FALSE(dm.connected());
    EXPECT_TRUE(HasEntry("O sistema perdeu a conexão com o servidor."));
    EXPECT_NE(events.health.broker.find("Broker NATS: sem conexão (" + broker.url() + ")."),
              std::string::npos)
        << events.health.broker;

    loop.advance(seconds(15));  // no attempt of our own: the library's is under way
    loop.run_posted();
    EXPECT_FALSE(HasEntry("Fazendo conexão no broker NATS."));

    broker.Start();
    // The bridge's last word is 15 s old: the desk waits for its next one.
    ASSERT_TRUE(WaitFor([&] { return dm.Broker()->connected(); }));
    ASSERT_TRUE(Shows(State::kConnecting));
    bool up = false;
    for (int attempt = 0; attempt < 25 && !up; ++attempt) {  // until the bridge is back too
        Says(Ami::kUp);
        up = loop.wait_until([&] { return dm.connected(); }, milliseconds(200));
    }
    ASSERT_TRUE(up);
    EXPECT_TRUE(state.AtualizaPendente) << "events may have been missed meanwhile";
}

TEST_F(BrokerLinkTest, ABrokerBackAtOnceIsUpAtOnceWithAReload) {
    ConnectUp();
    state.AtualizaPendente = false;
    broker.Stop();
    ASSERT_TRUE(Shows(State::kDown));
    broker.Start();
    ASSERT_TRUE(Shows(State::kUp)) << "the bridge's last word is still fresh";
    EXPECT_TRUE(state.AtualizaPendente) << "events may have been missed meanwhile";
}

// Should the broker refuse our user when the library reconnects, the link
// ends as a refused login, spaced out as one.
TEST_F(BrokerLinkTest, ARefusalOnReconnectionIsARefusedLogin) {
    ConnectUp();
    broker.Stop();
    ASSERT_TRUE(Shows(State::kDown));
    NatsServer changed(testing::WorkstationPermissions("another-secret"), "127.0.0.1",
                       broker.port());
    changed.Start();
    ASSERT_TRUE(Shows(State::kRefused));
    EXPECT_EQ(events.health.reason, "Authorization Violation");
    EXPECT_FALSE(dm.Broker()->connecting());
}

}  // namespace
}  // namespace daduzo
