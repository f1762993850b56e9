// The data module's event-stream and timer routines, through its own timers
// and without a connection.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "ami/data_module.h"
#include "support/counting_status_service.h"
#include "support/manual_event_loop.h"
#include "support/recording_views.h"

namespace daduzo {
namespace {

using std::chrono::milliseconds;

class DataModuleEventsTest : public ::testing::Test {
  protected:
    DataModuleEventsTest() {
        state.Ramal = "2001";
        dm.SetStatusService(&service);
        dm.DataModuleCreate();
    }

    ManualEventLoop loop;
    AgentState state;
    ActivityLog log{state, loop.clock()};
    testing::RecordingMainEvents events;
    testing::CountingStatusService service;
    TDM dm{state, log, loop, events};
};

TEST_F(DataModuleEventsTest, ReceivedEventIsRefreshedByTheRefreshTimer) {
    dm.TelnetAMIDataAvailable("Event: ExtensionStatus\r\nExten: 2001\r\n\r");
    EXPECT_FALSE(state.AtualizaPendente);
    dm.TelnetAMIDataAvailable("\n");
    EXPECT_TRUE(state.AtualizaPendente);
    EXPECT_TRUE(dm.Framer().Pending().empty());
    loop.advance(milliseconds(500));
    EXPECT_TRUE(service.calls.empty());
    loop.advance(milliseconds(100));
    EXPECT_EQ(service.calls, std::vector<std::string>{"GetAtendInfo(2001)"});
}

// Every queue of a busy call centre changes state now and then: rule 10 keeps
// requesting refreshes less than 500 ms apart. The window is still refreshed
// 2 s after the first request a refresh serves.
TEST_F(DataModuleEventsTest, ASteadyStreamOfQueueEventsRefreshesWithinTwoSeconds) {
    const struct {
        int gap_ms;
        std::vector<long long> refreshes_at;
    } cases[] = {{100, {2000, 4000}}, {300, {2000, 4100}}, {499, {2000, 4500}}};
    const std::string queue_event =
        "Event: DeviceStateChange\r\nDevice: Queue:suporte\r\nState: INUSE\r\n\r\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gap_ms);
        service.calls.clear();
        state.AtualizaPendente = false;
        loop.advance(milliseconds(1000 - loop.clock().now().time_since_epoch() / milliseconds(1) %
                                             1000));  // on a tick
        std::vector<long long> refreshes_at;
        dm.TelnetAMIDataAvailable(queue_event);
        for (long long t = 1; t <= 5000; ++t) {
            loop.advance(milliseconds(1));
            if (service.calls.size() > refreshes_at.size()) refreshes_at.push_back(t);
            if (t % c.gap_ms == 0) dm.TelnetAMIDataAvailable(queue_event);
        }
        EXPECT_EQ(refreshes_at, c.refreshes_at);
        for (const auto& call : service.calls) EXPECT_EQ(call, "GetAtendInfo(2001)");
    }
}

TEST_F(DataModuleEventsTest, ClocksTickEverySecondFromCreation) {
    state.ContaAtend = true;
    state.BinaTempo = "59";
    state.ContaPausa = true;
    state.PausaTempo = "3600";
    loop.advance(milliseconds(999));
    EXPECT_TRUE(events.events.empty());
    loop.advance(milliseconds(1));
    loop.advance(milliseconds(1000));
    EXPECT_EQ(events.events, (std::vector<std::string>{"CallClock=00:59", "PauseClock=60:00",
                                                       "CallClock=01:00", "PauseClock=60:01"}));
}

TEST_F(DataModuleEventsTest, TimerFilaAsksForThePendingQueuesEveryFiveSeconds) {
    loop.advance(milliseconds(10000));
    EXPECT_TRUE(service.calls.empty());  // off until the first refresh starts it
    dm.TimerFila().start();
    loop.advance(milliseconds(10000));
    EXPECT_EQ(service.calls, (std::vector<std::string>{"GetPendencia", "GetPendencia"}));

    // Not asked again while the previous one is awaited.
    service.pendencia_pending = true;
    loop.advance(milliseconds(15000));
    EXPECT_EQ(service.calls.size(), 2u);
}

}  // namespace
}  // namespace daduzo
