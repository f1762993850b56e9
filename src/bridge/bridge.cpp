#include "bridge/bridge.h"

#include <future>

#include "ami/ami_subjects.h"
#include "ami/bridge_status.h"
#include "ami/data_module.h"
#include "bridge/asio_event_loop.h"
#include "bridge/nats_publisher.h"
#include "core/activity_log.h"
#include "core/agent_state.h"
#include "core/main_events.h"

namespace daduzo {

namespace {

// Between attempts while the broker refuses the bridge's user.
constexpr std::chrono::milliseconds kBrokerRetry{15000};

// What a window would show of the AMI link goes to the bridge.
class BridgeEvents final : public AmiHealthEvents {
  public:
    explicit BridgeEvents(std::function<void(const AmiHealth&)> changed)
        : changed_(std::move(changed)) {}

    void AmiChanged(const AmiHealth& health) override { changed_(health); }

  private:
    std::function<void(const AmiHealth&)> changed_;
};

BridgeStatus::Ami AmiOf(AmiHealth::State state) {
    switch (state) {
        case AmiHealth::State::kConnecting:
            return BridgeStatus::Ami::kConnecting;
        case AmiHealth::State::kUp:
            return BridgeStatus::Ami::kUp;
        case AmiHealth::State::kDown:
            return BridgeStatus::Ami::kDown;
        case AmiHealth::State::kRefused:
            break;
    }
    return BridgeStatus::Ami::kRefused;
}

std::int64_t EpochMs(TimePoint t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

}  // namespace

// Built and destroyed on the bridge's thread, which owns the data module.
struct Bridge::Graph {
    explicit Graph(Bridge& b)
        : events([&b](const AmiHealth& health) { b.AmiChanged(health); }),
          publisher({b.options_.nats_url, b.options_.nats_user, b.options_.nats_password,
                     [&b](const std::string& news) { b.Log("NATS: " + news); },
                     [this, &b](const std::string&) {
                         // The library gave up: asked again at once, which
                         // says why, and goes on from there.
                         loop.post([&b] { b.ConnectBroker(); });
                     }}) {
        state.Serv = b.options_.ami_host;
        state.UserSrv = b.options_.ami_user;
        state.PassSrv = b.options_.ami_secret;
        status.asterisk = b.options_.ami_host + ":" + std::to_string(b.options_.ami_port);
        status.period = b.options_.heartbeat;
        heartbeat = loop.make_timer(b.options_.heartbeat, [&b] { b.PublishStatus(); });
        broker_retry = loop.make_timer(kBrokerRetry, [&b] {
            if (b.g_->broker_refused) b.ConnectBroker();
        });
    }

    AsioEventLoop loop;
    AgentState state;
    ActivityLog log{state, loop.clock()};
    BridgeEvents events;
    NatsPublisher publisher;
    TDM dm{state, log, loop, events};
    std::unique_ptr<Timer> heartbeat;
    std::unique_ptr<Timer> broker_retry;
    BridgeStatus status;  // the AMI session, as the desks are told
    bool told = false;    // anything told of the AMI session yet
    bool ami_worked = false;
    bool broker_refused = false;
    bool fatal = false;  // a fault of the set-up was told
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

void Bridge::Log(const std::string& line) const {
    if (options_.log) options_.log(line);
}

void Bridge::Run() {
    Graph& g = *g_;
    // A publish fails only when the library's reconnect buffer is full (the
    // broker away for long): said once when it starts and once when it ends.
    g.dm.SetMessageSink([this, &g, failing = false](std::string_view message) mutable {
        const auto subjects = SubjectsOfEvent(message);
        if (subjects.empty()) return true;
        const bool ok = g.publisher.Publish(subjects, UnmarkedMessage(message));
        if (ok == failing) {
            Log(ok ? "NATS: eventos publicados de novo"
                   : "NATS: eventos perdidos: o broker não os recebe");
        }
        failing = !ok;
        return true;
    });
    g.dm.DataModuleCreate();
    g.dm.Telnet().SetPort(options_.ami_port);
    ConnectBroker();
    // Refused before it ever worked: the run ends, nothing more to say.
    if (!g.fatal) {
        g.dm.Connect();
        g.heartbeat->start();
    }
    g.loop.Run();
    // The desks show the loss at once instead of after three heartbeats.
    g.status.ami = BridgeStatus::Ami::kStopped;
    g.status.reason.clear();
    g.status.since_ms = EpochMs(g.loop.clock().now());
    PublishStatus();
    g_.reset();  // the data module goes on the thread that owns it
}

// Tries the broker once (each server of the list); when none answers the
// library goes on by itself, and a refused user is tried again every 15 s.
void Bridge::ConnectBroker() {
    Graph& g = *g_;
    g.broker_refused = false;
    std::string reason;
    switch (g.publisher.Connect(&reason)) {
        case NatsPublisher::Outcome::kConnected:
            Log("NATS: broker conectado (" + g.publisher.ConnectedUrl() + ")");
            PublishStatus();
            return;
        case NatsPublisher::Outcome::kRetrying:
            Log("NATS: sem broker em " + options_.nats_url + ": " + reason +
                "; tentando de novo a cada 0,5 s");
            return;
        case NatsPublisher::Outcome::kRefused:
            break;
    }
    g.broker_refused = true;
    g.broker_retry->start();
    const std::string line = "NATS: usuário \"" + options_.nats_user +
                             "\" recusado pelo broker em " + options_.nats_url + ": " + reason;
    if (!g.publisher.EverConnected() && options_.fatal) {
        g.fatal = true;
        options_.fatal(line);
    } else {
        Log(line + "; nova tentativa em 15 s");
    }
}

// One line, and the news to the desks, for each change of the AMI session.
void Bridge::AmiChanged(const AmiHealth& health) {
    Graph& g = *g_;
    ami_up_ = health.state == AmiHealth::State::kUp;
    const BridgeStatus::Ami ami = AmiOf(health.state);
    if (g.told && ami == g.status.ami && health.reason == g.status.reason) return;
    g.told = true;
    g.status.ami = ami;
    g.status.reason = health.reason;
    g.status.since_ms = EpochMs(health.since);
    const std::string& where = g.status.asterisk;
    switch (health.state) {
        case AmiHealth::State::kConnecting:
            Log("AMI: conectando a " + where);
            break;
        case AmiHealth::State::kUp:
            g.ami_worked = true;
            Log("AMI: conectado a " + where);
            break;
        case AmiHealth::State::kDown:
            Log("AMI: sem conexão com " + where + ": " + health.reason);
            break;
        case AmiHealth::State::kRefused: {
            const std::string line = "AMI: login recusado por " + where + ": " + health.reason;
            if (!g.ami_worked && options_.fatal) {
                g.fatal = true;
                options_.fatal(line);
            } else {
                Log(line);
            }
            break;
        }
    }
    PublishStatus();
}

void Bridge::PublishStatus() {
    g_->publisher.PublishNews(std::string(kBridgeSubject), BridgeStatusBody(g_->status));
}

bool Bridge::BrokerUp() const {
    return g_ && g_->publisher.connected();
}

std::string Bridge::BrokerUrl() const {
    return g_ ? g_->publisher.ConnectedUrl() : std::string();
}

std::uint64_t Bridge::Published() const {
    return g_ ? g_->publisher.Published() : 0;
}

}  // namespace daduzo
