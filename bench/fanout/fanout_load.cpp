// A load generator of desktops: N copies of the desktop's data module (its
// AMI or broker link, framing and rules; no windows, no web service) in one
// process, sharing one event-loop thread as their user-interface thread.
// Their timers of one period tick together from one system timer: each desk
// still runs every tick, but the process does not pay N timer wake-ups for
// what N machines would each do for themselves.
// It reports what they received and how late the simulator's timestamped
// update events reached them, as one JSON line.
//
//   fanout_load --desks N --seconds S (--ami HOST:PORT | --nats URL)
//               [--delivery-threads K] [--bare 1]
//
// With --bare 1 the desks are plain client connections on the queue subject,
// none of the desktop's code: the floor this machine sets for the broker path.
#include <nats/nats.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ami/data_module.h"
#include "bridge/asio_event_loop.h"
#include "core/activity_log.h"
#include "core/agent_state.h"
#include "core/main_events.h"

namespace {

using namespace daduzo;

class QuietEvents final : public MainEvents {
  public:
    void AmiChanged(const AmiHealth& h) override { up = h.state == AmiHealth::State::kUp; }
    void StatusApplied() override {}
    void PendenciaApplied(const std::string&) override {}
    void CallClockShown(const std::string&) override {}
    void PauseClockShown(const std::string&) override {}
    void WebAnswered(bool, const std::string&) override {}
    bool up = false;
};

// Seconds since the epoch in "Timestamp: 1700000000.123456", or -1.
double TimestampOf(std::string_view message) {
    const auto at = message.find("Timestamp: ");
    if (at == std::string_view::npos) return -1;
    const char* p = message.data() + at + 11;
    const char* end = message.data() + message.size();
    double v = -1;
    std::from_chars(p, end, v);
    return v;
}

// Hands out timers that share one underlying timer per period. Timers here
// are only ever started, never stopped, so a started one stays in its group
// until it is destroyed.
class SharedTicksLoop final : public EventLoop {
  public:
    explicit SharedTicksLoop(EventLoop& inner) : inner_(inner) {}

    void post(std::function<void()> fn) override { inner_.post(std::move(fn)); }
    const Clock& clock() const override { return inner_.clock(); }

    std::unique_ptr<Timer> make_timer(std::chrono::milliseconds period,
                                      std::function<void()> on_tick) override {
        auto& group = groups_[period];
        if (!group) {
            group = std::make_unique<Group>();
            // By index: a tick may start another timer of the period. No tick
            // destroys a desk; they go only when the report is written.
            group->timer = inner_.make_timer(period, [g = group.get()] {
                for (std::size_t i = 0; i < g->members.size(); ++i) g->members[i]->tick();
            });
            group->timer->start();
        }
        return std::make_unique<SharedTimer>(*group, std::move(on_tick));
    }

  private:
    struct SharedTimer;
    struct Group {
        std::unique_ptr<Timer> timer;
        std::vector<SharedTimer*> members;
    };
    struct SharedTimer final : Timer {
        SharedTimer(Group& g, std::function<void()> t) : group(g), tick(std::move(t)) {}
        ~SharedTimer() override { std::erase(group.members, this); }
        void start() override {
            if (running_) return;
            running_ = true;
            group.members.push_back(this);
        }
        bool running() const override { return running_; }

        Group& group;
        std::function<void()> tick;
        bool running_ = false;
    };

    EventLoop& inner_;
    std::map<std::chrono::milliseconds, std::unique_ptr<Group>> groups_;
};

double LagMs(std::string_view message) {
    if (message.find("DaduzoUpdate") == std::string_view::npos) return -1;
    const double ts = TimestampOf(message);
    if (ts <= 0) return -1;
    const double now =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    return (now - ts) * 1000.0;
}

std::string Report(int desks, int up, std::uint64_t messages, int seconds,
                   std::vector<double> lags_ms) {
    std::sort(lags_ms.begin(), lags_ms.end());
    const auto pct = [&](double q) {
        return lags_ms.empty()
                   ? -1.0
                   : lags_ms[std::min(lags_ms.size() - 1, std::size_t(q * lags_ms.size()))];
    };
    char line[512];
    std::snprintf(line, sizeof line,
                  "{\"desks\": %d, \"connected\": %d, \"messages_per_desk_per_s\": %.1f, "
                  "\"update_samples\": %zu, \"lag_p50_ms\": %.2f, \"lag_p99_ms\": %.2f, "
                  "\"lag_max_ms\": %.2f}",
                  desks, up, double(messages) / desks / seconds, lags_ms.size(), pct(0.50),
                  pct(0.99), lags_ms.empty() ? -1.0 : lags_ms.back());
    return line;
}

// The floor: the broker's fan-out to N client connections of the same
// library, each handing the message straight to a callback.
int RunBare(const std::string& url, int desks, int seconds) {
    struct Shared {
        std::mutex mutex;
        std::vector<double> lags_ms;
        std::uint64_t messages = 0;
        bool measuring = false;
    } shared;
    const auto on_message = [](natsConnection*, natsSubscription*, natsMsg* msg, void* closure) {
        auto& sh = *static_cast<Shared*>(closure);
        const double lag = LagMs({natsMsg_GetData(msg), std::size_t(natsMsg_GetDataLength(msg))});
        {
            std::lock_guard lock(sh.mutex);
            if (sh.measuring) {
                ++sh.messages;
                if (lag >= 0) sh.lags_ms.push_back(lag);
            }
        }
        natsMsg_Destroy(msg);
    };
    std::vector<natsConnection*> connections;
    std::vector<natsSubscription*> subscriptions;
    for (int i = 0; i < desks; ++i) {
        natsOptions* opts = nullptr;
        natsConnection* nc = nullptr;
        natsSubscription* sub = nullptr;
        natsStatus s = natsOptions_Create(&opts);
        if (s == NATS_OK) s = natsOptions_SetURL(opts, url.c_str());
        if (s == NATS_OK) s = natsOptions_UseGlobalMessageDelivery(opts, true);
        if (s == NATS_OK) s = natsConnection_Connect(&nc, opts);
        natsOptions_Destroy(opts);
        if (s == NATS_OK)
            s = natsConnection_Subscribe(&sub, nc, "daduzo.fila", on_message, &shared);
        if (s == NATS_OK) s = natsConnection_Flush(nc);
        if (s != NATS_OK) {
            std::cerr << "connection " << i << ": " << natsStatus_GetText(s) << std::endl;
            return 1;
        }
        connections.push_back(nc);
        subscriptions.push_back(sub);
    }
    {
        std::lock_guard lock(shared.mutex);
        shared.measuring = true;
    }
    std::cout << "ready " << desks << std::endl;
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    std::string line;
    {
        std::lock_guard lock(shared.mutex);
        shared.measuring = false;
        line = Report(desks, desks, shared.messages, seconds, shared.lags_ms);
    }
    std::cout << line << std::endl;
    for (auto* sub : subscriptions) natsSubscription_Destroy(sub);
    for (auto* nc : connections) natsConnection_Destroy(nc);
    return 0;
}

struct Desk {
    AgentState state;
    std::unique_ptr<ActivityLog> log;
    QuietEvents events;
    std::unique_ptr<TDM> dm;
    std::uint64_t messages = 0;
};

}  // namespace

int main(int argc, char** argv) {
    int desks = 1, seconds = 15;
    std::string ami, nats;
    bool bare = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i], v = argv[i + 1];
        if (a == "--desks") desks = std::stoi(v);
        if (a == "--seconds") seconds = std::stoi(v);
        if (a == "--ami") ami = v;
        if (a == "--nats") nats = v;
        if (a == "--bare") bare = v == "1";
        // The desktop has one delivery thread for its few subscriptions; a
        // process that stands in for many desktops may share out more.
        if (a == "--delivery-threads") nats_SetMessageDeliveryPoolSize(std::stoi(v));
    }
    if (bare) return RunBare(nats, desks, seconds);

    AsioEventLoop asio_loop;
    SharedTicksLoop loop(asio_loop);
    std::vector<std::unique_ptr<Desk>> all;
    std::vector<double> lags_ms;
    bool measuring = false;

    // Everything below runs on the loop's thread, as in the desktop.
    loop.post([&] {
        for (int i = 0; i < desks; ++i) {
            auto d = std::make_unique<Desk>();
            // The simulator's agents sit at 2001-2003; the others only hear the queues.
            d->state.Ramal = std::to_string(2001 + i);
            d->state.CodAgente = std::to_string(1001 + i);
            d->state.Canal = "SIP/" + d->state.Ramal;
            d->state.UserSrv = "daduzo";
            d->state.PassSrv = "daduzo-sim";
            if (!nats.empty()) {
                d->state.Nats = nats;
            } else {
                d->state.Serv = ami.substr(0, ami.rfind(':'));
            }
            d->log = std::make_unique<ActivityLog>(d->state, loop.clock());
            d->dm = std::make_unique<TDM>(d->state, *d->log, loop, d->events);
            Desk* raw = d.get();
            d->dm->SetMessageSink([&, raw](std::string_view message) {
                ++raw->messages;
                if (measuring) {
                    if (const double lag = LagMs(message); lag >= 0) lags_ms.push_back(lag);
                }
                return false;  // the rules run as in the desktop
            });
            d->dm->DataModuleCreate();
            if (nats.empty()) {
                d->dm->Telnet().SetPort(
                    static_cast<std::uint16_t>(std::stoi(ami.substr(ami.rfind(':') + 1))));
            }
            d->dm->Connect();
            all.push_back(std::move(d));
        }
    });
    std::thread ui([&] { asio_loop.Run(); });

    // Connected, then measured for `seconds`.
    // The promise lives in the posted function: set_value may still be running
    // when the waiting thread returns.
    const auto count_up = [&] {
        auto p = std::make_shared<std::promise<int>>();
        auto f = p->get_future();
        loop.post([&, p] {
            int n = 0;
            for (const auto& d : all) n += d->dm->connected() ? 1 : 0;
            p->set_value(n);
        });
        return f.get();
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int up = 0;
    while ((up = count_up()) < desks && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    std::promise<void> started;
    loop.post([&] {
        measuring = true;
        for (auto& d : all) d->messages = 0;
        started.set_value();
    });
    started.get_future().wait();
    std::cout << "ready " << up << std::endl;  // the orchestrator starts its clocks here
    std::this_thread::sleep_for(std::chrono::seconds(seconds));

    std::promise<std::string> report;
    loop.post([&] {
        measuring = false;
        std::uint64_t total = 0;
        for (const auto& d : all) total += d->messages;
        const std::string line = Report(desks, up, total, seconds, lags_ms);
        report.set_value(line);
        all.clear();  // the desks go on their own thread
    });
    std::cout << report.get_future().get() << std::endl;
    asio_loop.Stop();
    ui.join();
    return 0;
}
