// The data module reading its events from a real nats-server instead of an
// AMI session: the broker's user check as the login, the subjects following
// the agent, the broker's loss and return, driven by the manual clock.
#include <gtest/gtest.h>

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
    bool WaitFor(const std::function<bool()>& pred) { return loop.wait_until(pred); }
    bool HasEntry(const std::string& text) const {
        for (const auto& line : log.Memo1()) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }
    void Publish(const std::string& subject, const std::string& event) {
        NatsPublisher bridge({broker.url(), "bridge", "bridge-secret", {}});
        bridge.Publish({subject}, event + "\r\n\r\n");
    }

    NatsServer broker{testing::WorkstationPermissions()};
    AgentState state;
    ManualEventLoop loop;
    ActivityLog log{state, loop.clock()};
    testing::RecordingMainEvents events;
    testing::CountingStatusService service;
    TDM dm{state, log, loop, events};
};

TEST_F(BrokerLinkTest, AcceptedUserIsALoginAndEventsRunTheRules) {
    Create("secret-2001");
    dm.Connect();
    ASSERT_TRUE(WaitFor([&] { return dm.connected(); }));
    EXPECT_EQ(events.health.state, AmiHealth::State::kUp);
    EXPECT_TRUE(state.AtualizaPendente) << "a refresh after connecting, as after an AMI login";
    state.AtualizaPendente = false;

    Publish("daduzo.ramal.2001", "Event: ExtensionStatus\r\nExten: 2001\r\nStatus: 1");
    EXPECT_TRUE(WaitFor([&] { return state.AtualizaPendente; }));
    EXPECT_FALSE(HasEntry("AMI => Action")) << "nothing is sent to the broker";
}

TEST_F(BrokerLinkTest, TheSubjectsFollowTheAgentCode) {
    Create("secret-2001");
    dm.Connect();
    ASSERT_TRUE(WaitFor([&] { return dm.connected(); }));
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
    ASSERT_TRUE(WaitFor([&] { return events.health.state == AmiHealth::State::kRefused; }));
    EXPECT_EQ(events.health.reason, "Authorization Violation");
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

TEST_F(BrokerLinkTest, BrokerGoneIsShownAndTheNextAttemptAfterItsReturnConnects) {
    Create("secret-2001");
    dm.Connect();
    ASSERT_TRUE(WaitFor([&] { return dm.connected(); }));
    broker.Stop();
    ASSERT_TRUE(WaitFor([&] { return events.health.state == AmiHealth::State::kDown; }));
    EXPECT_FALSE(dm.connected());
    EXPECT_TRUE(HasEntry("O sistema perdeu a conexão com o servidor."));

    loop.advance(seconds(15));  // an attempt while it is away fails
    EXPECT_TRUE(WaitFor([&] { return HasEntry("Fazendo conexão no broker NATS."); }));
    ASSERT_TRUE(WaitFor([&] { return !dm.Broker()->connecting(); }));
    EXPECT_FALSE(dm.connected());

    broker.Start();
    loop.advance(seconds(15));
    EXPECT_TRUE(WaitFor([&] { return dm.connected(); }));
    EXPECT_EQ(events.health.state, AmiHealth::State::kUp);
}

}  // namespace
}  // namespace daduzo
