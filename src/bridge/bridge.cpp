#include "bridge/bridge.h"

#include <future>

#include "ami/ami_subjects.h"
#include "ami/data_module.h"
#include "bridge/asio_event_loop.h"
#include "bridge/nats_publisher.h"
#include "core/activity_log.h"
#include "core/agent_state.h"
#include "core/main_events.h"

namespace daduzo {

namespace {

// What a window would show of the AMI link, as log lines.
class BridgeEvents final : public MainEvents {
  public:
    BridgeEvents(const Bridge::Options& options, std::atomic<bool>& up)
        : options_(options), up_(up) {}

    void AmiChanged(const AmiHealth& health) override {
        up_ = health.state == AmiHealth::State::kUp;
        if (!options_.log) return;
        const std::string where = options_.ami_host + ":" + std::to_string(options_.ami_port);
        switch (health.state) {
            case AmiHealth::State::kConnecting:
                options_.log("AMI: conectando a " + where);
                break;
            case AmiHealth::State::kUp:
                options_.log("AMI: conectado a " + where);
                break;
            case AmiHealth::State::kDown:
                options_.log("AMI: sem conexão com " + where + ": " + health.reason);
                break;
            case AmiHealth::State::kRefused:
                options_.log("AMI: login recusado por " + where + ": " + health.reason);
                break;
        }
    }
    void StatusApplied() override {}
    void PendenciaApplied(const std::string&) override {}
    void CallClockShown(const std::string&) override {}
    void PauseClockShown(const std::string&) override {}
    void WebAnswered(bool, const std::string&) override {}

  private:
    const Bridge::Options& options_;
    std::atomic<bool>& up_;
};

}  // namespace

// Built and destroyed on the bridge's thread, which owns the data module.
struct Bridge::Graph {
    explicit Graph(Bridge& b)
        : events(b.options_, b.ami_up_),
          publisher({b.options_.nats_url, b.options_.nats_user, b.options_.nats_password,
                     [&b](const std::string& news) {
                         if (b.options_.log) b.options_.log("NATS: " + news);
                     }}) {
        state.Serv = b.options_.ami_host;
        state.UserSrv = b.options_.ami_user;
        state.PassSrv = b.options_.ami_secret;
    }

    AsioEventLoop loop;
    AgentState state;
    ActivityLog log{state, loop.clock()};
    BridgeEvents events;
    NatsPublisher publisher;
    TDM dm{state, log, loop, events};
};

Bridge::Bridge(Options options) : options_(std::move(options)) {
    std::promise<void> started;
    auto ready = started.get_future();
    thread_ = std::thread([this, &started] {
        try {
            g_ = std::make_unique<Graph>(*this);
        } catch (...) {
            started.set_exception(std::current_exception());
            return;
        }
        started.set_value();
        Run();
    });
    try {
        ready.get();
    } catch (...) {
        thread_.join();
        throw;
    }
}

Bridge::~Bridge() {
    g_->loop.Stop();
    thread_.join();
}

void Bridge::Run() {
    Graph& g = *g_;
    // A publish fails only when the library's reconnect buffer is full (the
    // broker away for long): said once when it starts and once when it ends.
    g.dm.SetMessageSink([this, &g, failing = false](std::string_view message) mutable {
        const auto subjects = SubjectsOfEvent(message);
        if (subjects.empty()) return true;
        const bool ok = g.publisher.Publish(subjects, UnmarkedMessage(message));
        if (ok != !failing && options_.log) {
            options_.log(ok ? "NATS: eventos publicados de novo"
                            : "NATS: eventos perdidos: o broker não os recebe");
        }
        failing = !ok;
        return true;
    });
    g.dm.DataModuleCreate();
    g.dm.Telnet().SetPort(options_.ami_port);
    g.dm.Connect();
    g.loop.Run();
    g_.reset();  // the data module goes on the thread that owns it
}

bool Bridge::BrokerUp() const {
    return g_ && g_->publisher.connected();
}

std::uint64_t Bridge::Published() const {
    return g_ ? g_->publisher.Published() : 0;
}

}  // namespace daduzo
