// A load generator of desktops: N copies of the desktop's data module (its
// AMI or broker link, framing and rules; no windows, no web service) in one
// process, sharing one event-loop thread as their user-interface thread.
// It reports what they received and how late the simulator's timestamped
// update events reached them, as one JSON line.
//
//   fanout_load --desks N --seconds S (--ami HOST:PORT | --nats URL)
//               [--delivery-threads K]
#include <nats/nats.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <iostream>
#include <memory>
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
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i], v = argv[i + 1];
        if (a == "--desks") desks = std::stoi(v);
        if (a == "--seconds") seconds = std::stoi(v);
        if (a == "--ami") ami = v;
        if (a == "--nats") nats = v;
        // The desktop has one delivery thread for its few subscriptions; a
        // process that stands in for many desktops may share out more.
        if (a == "--delivery-threads") nats_SetMessageDeliveryPoolSize(std::stoi(v));
    }
    AsioEventLoop loop;
    std::vector<std::unique_ptr<Desk>> all;
    std::vector<double> lags_ms;
    bool measuring = false;
    std::uint64_t updates = 0;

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
                if (measuring && message.find("DaduzoUpdate") != std::string_view::npos) {
                    const double ts = TimestampOf(message);
                    if (ts > 0) {
                        const double now = std::chrono::duration<double>(
                                               std::chrono::system_clock::now().time_since_epoch())
                                               .count();
                        lags_ms.push_back((now - ts) * 1000.0);
                        ++updates;
                    }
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
    std::thread ui([&] { loop.Run(); });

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
        std::sort(lags_ms.begin(), lags_ms.end());
        const auto pct = [&](double q) {
            return lags_ms.empty()
                       ? -1.0
                       : lags_ms[std::min(lags_ms.size() - 1, std::size_t(q * lags_ms.size()))];
        };
        std::uint64_t total = 0;
        for (const auto& d : all) total += d->messages;
        char line[512];
        std::snprintf(line, sizeof line,
                      "{\"desks\": %d, \"connected\": %d, \"messages_per_desk_per_s\": %.1f, "
                      "\"update_samples\": %llu, \"lag_p50_ms\": %.2f, \"lag_p99_ms\": %.2f, "
                      "\"lag_max_ms\": %.2f}",
                      desks, up, double(total) / desks / seconds,
                      static_cast<unsigned long long>(updates), pct(0.50), pct(0.99),
                      lags_ms.empty() ? -1.0 : lags_ms.back());
        report.set_value(line);
        all.clear();  // the desks go on their own thread
    });
    std::cout << report.get_future().get() << std::endl;
    loop.Stop();
    ui.join();
    return 0;
}
