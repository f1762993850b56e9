/*
 * Runs the AMI link and TelephonyCore on their own thread and offers them to other threads through
 * the Telephony interface. The constructor starts that thread, which builds Graph (event loop,
 * agent state, data module, core and tick timer), connects, and runs the loop until the destructor
 * stops it. Commands from other threads are posted onto the loop as jobs, and the caller waits on
 * a promise for the answer. The core pushes extension views and waiting counts back through
 * Publish, and callers read them under mutex_. up_, refreshed on every tick, lets Run fail at once
 * while the link is down or the core has not loaded.
 */
#include "server/ami_telephony.h"

#include <future>
#include <stdexcept>

#include "ami/data_module.h"
#include "bridge/asio_event_loop.h"
#include "core/activity_log.h"
#include "core/agent_state.h"
#include "core/main_events.h"
#include "server/telephony_core.h"

namespace daduzo::server {

namespace {

constexpr char kNotConnected[] = "AMI não está conectado.";
constexpr std::chrono::milliseconds kTick{100};

// What a window would show of the AMI link: log lines, and the core told
// when the login is accepted and when the link is gone.
class LinkNews final : public AmiHealthEvents {
  public:
    LinkNews(const AmiSettings& settings, std::function<void(bool up)> changed)
        : settings_(settings), changed_(std::move(changed)) {}

    // changed_ is called only when up flips, so repeated kUp or kDown reports don't repeat LinkUp
    // or LinkDown.
    void AmiChanged(const AmiHealth& health) override {
        const bool up = health.state == AmiHealth::State::kUp;
        if (up != up_) changed_(up);
        up_ = up;
        // The up state is tracked even without a log sink; only the messages are skipped.
        if (!settings_.log) return;
        const std::string where = settings_.host + ":" + std::to_string(settings_.port);
        switch (health.state) {
            case AmiHealth::State::kConnecting:
                settings_.log("AMI: conectando a " + where);
                break;
            case AmiHealth::State::kUp:
                settings_.log("AMI: conectado a " + where);
                break;
            case AmiHealth::State::kDown:
                settings_.log("AMI: sem conexão com " + where + ": " + health.reason);
                break;
            case AmiHealth::State::kRefused:
                settings_.log("AMI: login recusado por " + where + ": " + health.reason);
                break;
        }
    }

  private:
    // Refers to the owning AmiTelephony's settings, which outlive the Graph.
    const AmiSettings& settings_;
    std::function<void(bool)> changed_;
    bool up_ = false;
};

}  // namespace

// Built, run and destroyed on the telephony thread, which owns it all.
struct AmiTelephony::Graph {
    explicit Graph(AmiTelephony& t)
        : news(t.settings_,
               [this, &t](bool up) {
                   if (up) {
                       core.LinkUp();
                   } else {
                       // up_ drops at once when the link is lost, without waiting for the next
                       // tick.
                       t.up_ = false;
                       core.LinkDown();
                   }
               }),
          core({t.directory_, loop.clock(),
                [this](const std::vector<std::string>& lines) {
                    // Returning false tells the core that nothing was sent while the link is down.
                    if (!dm.connected()) return false;
                    std::string bytes;
                    // Each line is ended with CR LF before the whole batch is written in one call.
                    for (const auto& line : lines) bytes.append(line).append("\r\n");
                    dm.Telnet().WriteBytes(std::move(bytes));
                    return true;
                },
                [this](std::function<void()> fn) { loop.post(std::move(fn)); },
                [&t](const std::map<std::string, ExtensionView>& changed,
                     const std::map<std::string, int>& waiting) { t.Publish(changed, waiting); },
                [&t](const std::string& line) { t.Log(line); }},
               PhoneTemplate(t.settings_.phone)) {
        state.Serv = t.settings_.host;
        state.UserSrv = t.settings_.user;
        state.PassSrv = t.settings_.secret;
        // Every 100 ms the core gets its tick and up_ is recomputed: true only while the link is
        // connected and the core has loaded.
        tick = loop.make_timer(kTick, [this, &t] {
            core.Tick();
            t.up_ = dm.connected() && core.Loaded();
        });
    }

    // Members are built in declaration order, so the loop and its clock exist before log, dm, core
    // and tick, which take them.
    AsioEventLoop loop;
    AgentState state;
    ActivityLog log{state, loop.clock()};
    LinkNews news;
    TDM dm{state, log, loop, news};
    TelephonyCore core;
    std::unique_ptr<Timer> tick;
};

AmiTelephony::AmiTelephony(AmiSettings settings, Directory& directory)
    : settings_(std::move(settings)), directory_(directory) {
    // Checked on the calling thread, so a bad template throws from the constructor before any
    // thread starts.
    if (!PhoneTemplate(settings_.phone).Valid()) {
        throw std::invalid_argument("the phone template needs a technology and {ramal}: " +
                                    settings_.phone);
    }
    std::promise<void> started;
    auto ready = started.get_future();
    // started is captured by reference; this is safe because the constructor waits on it until
    // set_value.
    thread_ = std::thread([this, &started] {
        g_ = std::make_unique<Graph>(*this);
        Graph& g = *g_;
        // Each framed message is parsed and handed to the core on the loop thread.
        g.dm.SetMessageSink([&g](std::string_view message) {
            g.core.Message(AmiMessage::FromMarked(message));
            return true;
        });
        g.dm.DataModuleCreate();
        // The port is set before Connect, which uses it.
        g.dm.Telnet().SetPort(settings_.port);
        g.tick->start();
        g.dm.Connect();
        // Signalled only after g_ exists and Connect was issued, so Run and the destructor never
        // see a null g_.
        started.set_value();
        g.loop.Run();
        g_.reset();  // the link and the core go on the thread that owns them
    });
    ready.wait();
}

AmiTelephony::~AmiTelephony() {
    // Stopping the loop ends its Run on the thread, which then destroys the Graph itself before
    // join returns.
    g_->loop.Stop();
    thread_.join();
}

void AmiTelephony::Log(const std::string& line) const {
    if (settings_.log) settings_.log(line);
}

void AmiTelephony::Publish(const std::map<std::string, ExtensionView>& changed,
                           const std::map<std::string, int>& waiting) {
    std::lock_guard lock(mutex_);
    // Extensions missing from changed keep their last view, while waiting is replaced whole.
    for (const auto& [ramal, view] : changed) views_[ramal] = view;
    waiting_ = waiting;
}

ExtensionView AmiTelephony::Extension(const std::string& ramal) {
    std::lock_guard lock(mutex_);
    const auto it = views_.find(ramal);
    // An unknown ramal gives a default ExtensionView.
    return it == views_.end() ? ExtensionView{} : it->second;
}

std::map<std::string, int> AmiTelephony::Waiting() {
    std::lock_guard lock(mutex_);
    return waiting_;
}

CommandResult AmiTelephony::Run(Job job) {
    // A quick refusal based on up_; the loop checks core.Loaded again, since up_ may be up to one
    // tick old.
    if (!up_) return CommandResult::Error(kNotConnected);
    // Shared, so the posted job and the done callback keep the promise alive after Run stops
    // waiting.
    auto result = std::make_shared<std::promise<CommandResult>>();
    auto answered = result->get_future();
    g_->loop.post([this, job = std::move(job), result] {
        if (!g_->core.Loaded()) return result->set_value(CommandResult::Error(kNotConnected));
        g_->core.Run(job, [result](CommandResult r) { result->set_value(std::move(r)); });
    });
    // After kCommandWait the caller gets an error, but the job may still run later on the loop.
    if (answered.wait_for(kCommandWait) != std::future_status::ready) {
        return CommandResult::Error("O Asterisk não respondeu a tempo.");
    }
    try {
        return answered.get();
    } catch (const std::future_error&) {
        return CommandResult::Error("O servidor está parando.");
    }
}

CommandResult AmiTelephony::Login(const std::string& agente, const std::string& ramal,
                                  const std::vector<std::string>& queues, bool automatic) {
    // The lambdas copy their arguments, since the job may still run after a timed-out Run has
    // returned.
    return Run([=](TelephonyCommands& c, auto done) {
        c.Login(agente, ramal, queues, automatic, std::move(done));
    });
}

CommandResult AmiTelephony::Logoff(const std::string& agente) {
    return Run([=](TelephonyCommands& c, auto done) { c.Logoff(agente, std::move(done)); });
}

CommandResult AmiTelephony::Pause(const std::string& agente, bool paused,
                                  const std::string& reason) {
    return Run(
        [=](TelephonyCommands& c, auto done) { c.Pause(agente, paused, reason, std::move(done)); });
}

CommandResult AmiTelephony::ToggleAnswerMode(const std::string& agente) {
    return Run(
        [=](TelephonyCommands& c, auto done) { c.ToggleAnswerMode(agente, std::move(done)); });
}

CommandResult AmiTelephony::Command(const std::string& code, const std::string& canal) {
    return Run([=](TelephonyCommands& c, auto done) { c.Command(code, canal, std::move(done)); });
}

CommandResult AmiTelephony::Dial(const std::string& agente, const std::string& numero) {
    return Run([=](TelephonyCommands& c, auto done) { c.Dial(agente, numero, std::move(done)); });
}

// Builds the AMI-backed Telephony; this blocks until the telephony thread has built its Graph and
// issued the connect.
std::unique_ptr<Telephony> StartTelephony(AmiSettings settings, Directory& directory) {
    return std::make_unique<AmiTelephony>(std::move(settings), directory);
}

}  // namespace daduzo::server
