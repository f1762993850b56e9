// Real nats-server processes going away under a stream of events. A
// three-node cluster: a desk given the list of nodes, or one node only (it
// learns the others from the cluster), keeps receiving its events when the
// node it uses, or the bridge's, is killed. A single broker restarted: what
// the bridge held meanwhile, measured.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ami/ami_subjects.h"
#include "ami/nats_link.h"
#include "bridge/bridge.h"
#include "core/agent_state.h"
#include "support/loopback_ami_server.h"
#include "support/nats_server.h"

namespace daduzo::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The promise: back within 1 s of the node's end.
constexpr auto kBackWithin = 1000ms;

// The numbers of the events a desk received (each event's Status value), in order.
class Received {
  public:
    NatsLink::Handlers Handlers() {
        NatsLink::Handlers h = Quiet();
        h.received = [this](std::uint64_t, std::string block) {
            const auto at = block.find("Status: ");
            if (at == std::string::npos) return;
            std::lock_guard lock(mutex_);
            numbers_.push_back(std::stoi(block.substr(at + 8)));
            cv_.notify_all();
        };
        return h;
    }
    // Every desk link's news but the events, which Received counts.
    static NatsLink::Handlers Quiet() {
        NatsLink::Handlers h;
        h.connected = [](std::uint64_t) {};
        h.connect_failed = [](std::uint64_t, const std::string&) {};
        h.refused = [](std::uint64_t, const std::string&) {};
        h.lost = [](std::uint64_t, const std::string&) {};
        h.denied = [](std::uint64_t, const std::string&) {};
        return h;
    }
    // Waits at most `limit` for an event numbered above `after`.
    bool WaitBeyond(int after, std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, limit,
                            [&] { return !numbers_.empty() && numbers_.back() > after; });
    }
    int Last() {
        std::lock_guard lock(mutex_);
        return numbers_.empty() ? 0 : numbers_.back();
    }
    // Numbers missing between the first and the last received.
    int Missing() {
        std::lock_guard lock(mutex_);
        if (numbers_.empty()) return 0;
        return numbers_.back() - numbers_.front() + 1 - static_cast<int>(numbers_.size());
    }

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<int> numbers_;
};

// Asterisk sending one event for extension 2001 every 10 ms, numbered.
class EventPump {
  public:
    explicit EventPump(LoopbackAmiServer& ami)
        : thread_([this, &ami] {
              while (!stop_) {
                  ami.Send("Event: ExtensionStatus\r\nExten: 2001\r\nStatus: " +
                           std::to_string(++sent_) + "\r\n\r\n");
                  std::this_thread::sleep_for(10ms);
              }
          }) {}
    ~EventPump() {
        stop_ = true;
        thread_.join();
    }
    int Sent() const { return sent_.load(); }

  private:
    std::atomic<bool> stop_{false};
    std::atomic<int> sent_{0};
    std::thread thread_;
};

TEST(BrokerCluster, DesksAndTheBridgeMoveToAnotherNodeWhenTheirsIsKilled) {
    enum class Given { kList, kOneNode };
    enum class Killed { kDesks, kBridges, kBoth };
    const struct Case {
        const char* name;
        Given desk;
        Given bridge;
        Killed killed;
    } cases[] = {
        {"desk given the list, its node killed", Given::kList, Given::kOneNode, Killed::kDesks},
        {"desk given one node, that node killed", Given::kOneNode, Given::kOneNode, Killed::kDesks},
        {"bridge given the list, its node killed", Given::kOneNode, Given::kList, Killed::kBridges},
        {"bridge given one node, that node killed", Given::kOneNode, Given::kOneNode,
         Killed::kBridges},
        {"desk and bridge on the node killed", Given::kOneNode, Given::kOneNode, Killed::kBoth},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NatsCluster cluster;
        cluster.Start();
        LoopbackAmiServer ami;
        Bridge bridge(
            BridgeOptions("127.0.0.1", ami.port(), "daduzo", "s3cret",
                          c.bridge == Given::kList ? cluster.urls() : cluster.node(0).url()));
        const auto deadline = Clock::now() + 10s;
        while (!bridge.BrokerUp() && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
        ASSERT_TRUE(bridge.BrokerUp());
        // Given one node, the desk is on another than the bridge's, unless both are to go.
        const std::size_t bridge_node = cluster.NodeOf(bridge.BrokerUrl());
        const std::size_t desk_node =
            c.killed == Killed::kBoth ? bridge_node : (bridge_node + 1) % cluster.size();
        Received received;
        NatsLink desk(received.Handlers());
        desk.SetUrl(c.desk == Given::kList ? cluster.urls() : cluster.node(desk_node).url());
        desk.SetUser("ws2001", "secret-2001");
        desk.SetSubjects(SubjectsOfAgent(Workstation2001()));
        desk.Connect();
        EventPump pump(ami);
        ASSERT_TRUE(received.WaitBeyond(5, 10s)) << "events flow before the kill";

        const std::size_t victim =
            cluster.NodeOf(c.killed == Killed::kBridges ? bridge.BrokerUrl() : desk.ConnectedUrl());
        ASSERT_LT(victim, cluster.size());
        const std::string desk_url = desk.ConnectedUrl();
        const int before = received.Last();
        const auto killed_at = Clock::now();
        cluster.node(victim).Stop();  // SIGKILL
        EXPECT_TRUE(received.WaitBeyond(before, kBackWithin))
            << "nothing for " << kBackWithin.count() << " ms after the kill";
        const auto back_ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - killed_at).count();
        ASSERT_TRUE(received.WaitBeyond(received.Last() + 20, 10s));
        EXPECT_NE(cluster.NodeOf(desk.ConnectedUrl()), victim);
        EXPECT_NE(cluster.NodeOf(bridge.BrokerUrl()), victim);
        // What the bridge held while it moved reaches a desk that stayed.
        const int missing = received.Missing();
        if (c.killed == Killed::kBridges && cluster.NodeOf(desk_url) != victim) {
            EXPECT_EQ(missing, 0);
        }
        std::cout << "[ measured ] " << c.name << ": events again after " << back_ms << " ms, "
                  << missing << " missed" << std::endl;
    }
}

// With one broker the desks are cut off as the bridge is, and reconnect about
// when it does: what the bridge sends before a desk has subscribed again is
// lost to that desk, and its status reload (broker_link_test) stands for it.
TEST(OneBroker, RestartedUnderAStreamOfEventsTheFlowComesBack) {
    NatsServer broker(WorkstationPermissions());
    broker.Start();
    LoopbackAmiServer ami;
    Bridge bridge(BridgeOptions("127.0.0.1", ami.port(), "daduzo", "s3cret", broker.url()));
    Received received;
    NatsLink desk(received.Handlers());
    desk.SetUrl(broker.url());
    desk.SetUser("ws2001", "secret-2001");
    desk.SetSubjects(SubjectsOfAgent(Workstation2001()));
    desk.Connect();
    EventPump pump(ami);
    ASSERT_TRUE(received.WaitBeyond(5, 10s));

    broker.Stop();
    const int stopped_at = pump.Sent();
    std::this_thread::sleep_for(1000ms);  // as long as the outage the issue measured
    const int away = pump.Sent() - stopped_at;
    const auto back = Clock::now();
    broker.Start();
    EXPECT_TRUE(received.WaitBeyond(pump.Sent(), 2s)) << "no event within 2 s of the return";
    const auto flowing_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - back).count();
    std::cout << "[ measured ] broker away 1 s: " << away << " events sent meanwhile, "
              << received.Missing() << " never reached the desk; events again " << flowing_ms
              << " ms after its return" << std::endl;
}

}  // namespace
}  // namespace daduzo::testing
