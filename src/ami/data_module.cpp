#include "ami/data_module.h"

#include <algorithm>
#include <functional>
#include <optional>

#include "ami/ami_event_stream.h"
#include "ami/ami_subjects.h"
#include "ami/bridge_status.h"
#include "ami/refresh_scheduling.h"

namespace daduzo {

using std::chrono::milliseconds;

namespace {

constexpr milliseconds kLinkTimeout{1000};
constexpr milliseconds kPingPeriod{10000};
// Silence this long after a ping means the server is gone (two ping periods).
constexpr milliseconds kSilenceLimit{2 * kPingPeriod};
constexpr char kNotConnected[] = "Comando não enviado. AMI não esta conectado.";
constexpr char kConnectionLost[] = "O sistema perdeu a conexão com o servidor.\n\r";

// Reconnection ticks (15 s each) to wait after the n-th refusal in a row:
// 15 s, 30 s, 1 min, 2 min, then every 5 min, so a wrong secret does not
// fill the server's security log.
int TicksAfterRefusal(int refusals) {
    static constexpr int kTicks[] = {1, 2, 4, 8};
    return refusals <= 4 ? kTicks[refusals - 1] : 20;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// The value of the first line that begins with `name` (lower case, colon and
// space included), in the marked form's lines ("|_|#" between them).
std::optional<std::string_view> LineValue(std::string_view message, std::string_view name) {
    constexpr std::string_view kBreak = "|_|#";
    while (true) {
        const auto end = message.find(kBreak);
        const std::string_view line = message.substr(0, end);
        if (StartsWithNoCase(line, name)) return line.substr(name.size());
        if (end == std::string_view::npos) return std::nullopt;
        message.remove_prefix(end + kBreak.size());
    }
}

}  // namespace

TDM::TDM(AgentState& state, ActivityLog& log, EventLoop& loop, MainEvents& events)
    : state_(state), log_(log), loop_(loop), events_(events) {
    // The link's thread only reports; everything is handled here, on the
    // user-interface thread, in the order it happened, and news of a
    // connection since closed is dropped.
    // Taken here: the handlers run on the links' threads, which must not
    // touch alive_ itself.
    const std::weak_ptr<bool> alive = alive_;
    on_ui_ = [this, alive](std::uint64_t session, std::function<void()> fn) {
        loop_.post([this, alive, session, fn = std::move(fn)] {
            if (alive.lock() && LinkSession() == session) fn();
        });
    };
    TelnetAMI::Handlers handlers;
    handlers.connected = [this](std::uint64_t s) { on_ui_(s, [this] { TelnetAMIConnected(); }); };
    handlers.connect_failed = [this](std::uint64_t s, const std::string& reason) {
        on_ui_(s, [this, reason] { TelnetAMIConnectFailed(reason); });
    };
    handlers.received = [this](std::uint64_t s, std::string block) {
        on_ui_(s, [this, block = std::move(block)] { TelnetAMIDataAvailable(block); });
    };
    handlers.lost = [this](std::uint64_t s, const std::string& reason) {
        on_ui_(s, [this, reason] { TelnetAMILost(reason); });
    };
    telnet_ = std::make_unique<TelnetAMI>(std::move(handlers));
    telnet_->SetClock(loop_.clock());

    auto timer = [this](milliseconds period, void (TDM::*tick)()) {
        return loop_.make_timer(period, std::bind_front(tick, this));
    };
    timer_ping_ = timer(kPingPeriod, &TDM::TimerPingTimer);
    timer_refresh_ = timer(milliseconds(100), &TDM::TimerRefreshTimer);
    timer_reconexao_ = timer(milliseconds(15000), &TDM::TimerReconexaoTimer);
    timer_atend_time_ = timer(milliseconds(1000), &TDM::TimerAtendTimeTimer);
    timer_atend_pause_time_ = timer(milliseconds(1000), &TDM::TimerAtendPauseTimeTimer);
    timer_fila_ = timer(milliseconds(5000), &TDM::TimerFilaTimer);
}

TDM::~TDM() {
    nats_.reset();
    telnet_.reset();  // joins the I/O thread before the rest goes
    alive_.reset();
}

void TDM::DataModuleCreate() {
    telnet_->SetConnectTimeout(kLinkTimeout);
    telnet_->SetHost(state_.Serv);
    if (!state_.Nats.empty()) {
        NatsLink::Handlers h;
        h.connected = [this](std::uint64_t s) { on_ui_(s, [this] { BrokerConnected(); }); };
        h.connect_failed = [this](std::uint64_t s, const std::string& reason) {
            on_ui_(s, [this, reason] { TelnetAMIConnectFailed(reason); });
        };
        h.refused = [this](std::uint64_t s, const std::string& reason) {
            on_ui_(s, [this, reason] { LoginRefused(reason); });
        };
        h.received = [this](std::uint64_t s, std::string block) {
            on_ui_(s, [this, block = std::move(block)] { TelnetAMIDataAvailable(block); });
        };
        h.lost = [this](std::uint64_t s, const std::string& reason) {
            on_ui_(s, [this, reason] { TelnetAMILost(reason); });
        };
        // The broker user may read only its own subjects: a value it may not
        // follow (an agent code not set up for this workstation) is logged,
        // and the other subjects go on.
        h.denied = [this](std::uint64_t s, const std::string& reason) {
            on_ui_(s, [this, reason] { log_.GravaLog("AMI:", "Assinatura recusada: " + reason); });
        };
        h.disconnected = [this](std::uint64_t s, const std::string& reason) {
            on_ui_(s, [this, reason] { BrokerDisconnected(reason); });
        };
        h.reconnected = [this](std::uint64_t s) { on_ui_(s, [this] { BrokerConnected(); }); };
        h.status = [this](std::uint64_t s, const std::string& run, std::string body) {
            on_ui_(s, [this, run, body = std::move(body)] { BridgeHeard(run, body); });
        };
        nats_ = std::make_unique<NatsLink>(std::move(h));
        nats_->SetUrl(state_.Nats);
        nats_->SetUser(state_.UserNats, state_.PassNats);
        nats_->SetTimeouts(kLinkTimeout, kPingPeriod);
        watch_ = std::make_unique<BridgeWatch>(state_.Nats);
        FollowAgent();
    }
    state_.ContaPausa = false;
    state_.ContaAtend = false;
    timer_refresh_->start();
    timer_reconexao_->start();
    timer_atend_time_->start();
    timer_atend_pause_time_->start();
}

void TDM::Connect() {
    first_attempt_ = true;
    health_ = {AmiHealth::State::kConnecting, "", loop_.clock().now()};
    events_.AmiChanged(health_);
    LinkConnect();
}

bool TDM::LinkConnected() const {
    return nats_ ? nats_->connected() : telnet_->connected();
}

bool TDM::LinkConnecting() const {
    return nats_ ? nats_->connecting() : telnet_->connecting();
}

std::uint64_t TDM::LinkSession() const {
    return nats_ ? nats_->Session() : telnet_->Session();
}

void TDM::LinkConnect() {
    if (nats_) {
        nats_->Connect();
    } else {
        telnet_->Connect();
    }
}

void TDM::LinkClose() {
    if (nats_) {
        nats_->Close();
    } else {
        telnet_->Close();
    }
}

// The broker has accepted our user and our subscriptions (or the library has
// reconnected, to this node or another): as for a login accepted, the link
// counts as up once the bridge says that Asterisk is.
void TDM::BrokerConnected() {
    first_attempt_ = false;
    last_received_ = loop_.clock().now();
    refusals_ = 0;
    ticks_to_skip_ = 0;
    watch_->BrokerUp(loop_.clock().now(), nats_->ConnectedUrl());
    ShowBridge();
}

// The library reconnects by itself; shown as a lost link meanwhile.
void TDM::BrokerDisconnected(const std::string& reason) {
    log_.GravaLog("AMI:", kConnectionLost + reason);
    ShowDown(reason);
}

void TDM::BridgeHeard(const std::string& run, const std::string& body) {
    if (const auto status = ParseBridgeStatus(body, run)) {
        watch_->Heard(*status, loop_.clock().now());
        ShowBridge();
    }
}

// What the broker link and the bridge say, shown when it changes. Asterisk
// coming back, or a new bridge run, asks for the status again, as a login
// after a reconnection does: events may have been missed meanwhile.
void TDM::ShowBridge() {
    const TimePoint now = loop_.clock().now();
    BridgeWatch::Shown shown = watch_->Health(now);
    watch_due_ = watch_->NextChange(now);
    const bool up = shown.state == AmiHealth::State::kUp;
    if (up && (!up_ || shown.run != up_run_)) RequestRefresh(state_, loop_.clock());
    up_run_ = shown.run;
    up_ = up;
    if (shown.state == health_.state && shown.reason == health_.reason &&
        shown.broker == health_.broker) {
        return;
    }
    log_.GravaLog("AMI:", shown.broker + (shown.reason.empty() ? "" : " " + shown.reason));
    health_ = {shown.state, std::move(shown.reason), now, std::move(shown.broker)};
    events_.AmiChanged(health_);
}

// The subjects follow the agent: CodAgente comes with the status answers.
void TDM::FollowAgent() {
    // Checked at every refresh tick: compared in place, nothing built.
    const AgentState& s = state_;
    if (s.Ramal == followed_[0] && s.CodAgente == followed_[1] && s.Canal == followed_[2]) return;
    followed_ = {s.Ramal, s.CodAgente, s.Canal};
    nats_->SetSubjects(SubjectsOfAgent(state_));
}

void TDM::EnviaAMI(const std::string& line) {
    if (nats_) return;  // nothing is ever sent to the broker
    log_.GravaLog("AMI =>", line);
    if (telnet_->connected()) {
        telnet_->WriteLine(line);
    } else {
        // Dropped, not queued: the next ping or login says it again.
        log_.GravaLog("AMI =>", kNotConnected);
    }
}

void TDM::LoginAMI() {
    log_.GravaLog("Sistema =>", "Iniciando Login no Servidor");
    EnviaAMI("Action: Login");
    EnviaAMI("UserName: " + state_.UserSrv);
    EnviaAMI("Secret: " + state_.PassSrv);
    EnviaAMI("");
}

void TDM::PingAMI() {
    EnviaAMI("Action: ping");
    EnviaAMI("");
}

void TDM::TelnetAMIConnected() {
    first_attempt_ = false;
    last_received_ = loop_.clock().now();
    awaiting_login_ = true;
    LoginAMI();
    // Already running after the first connection: the pings keep their rhythm.
    timer_ping_->start();
}

void TDM::TelnetAMIConnectFailed(const std::string& reason) {
    if (first_attempt_) {
        log_.GravaLog("AMI:", "Erro na conexão-" + reason);
    } else {
        log_.GravaLog("Sistema =>", reason);
    }
    first_attempt_ = false;
    ShowDown(reason);
}

// A refused login stays on screen until a login succeeds.
void TDM::ShowDown(const std::string& reason) {
    if (watch_) {
        watch_->BrokerDown(reason);
        ShowBridge();
    } else if (health_.state != AmiHealth::State::kRefused) {
        SetHealth(AmiHealth::State::kDown, reason);
    }
}

void TDM::TelnetAMIDataAvailable(std::string_view block) {
    AmiEventTargets targets{state_, log_, loop_.clock(), service_};
    targets.link = [this](std::string_view message) {
        if (LinkMessage(message)) return true;
        return sink_ && sink_(message);
    };
    HandleAmiBlock(framer_, rules_, targets, block);
}

// The first response on a fresh connection answers the login.
bool TDM::LinkMessage(std::string_view message) {
    if (awaiting_login_) {
        if (const auto response = LineValue(message, "response: ")) {
            awaiting_login_ = false;
            if (StartsWithNoCase(*response, "success")) {
                LoginAccepted();
            } else {
                const auto text = LineValue(message, "message: ");
                LoginRefused(std::string(text ? *text : *response));
            }
            return true;
        }
    }
    if (LineValue(message, "event: shutdown")) {
        Lost("O servidor AMI está parando (Shutdown).");
        return true;
    }
    return false;
}

void TDM::LoginAccepted() {
    refusals_ = 0;
    ticks_to_skip_ = 0;
    up_ = true;
    RequestRefresh(state_, loop_.clock());
    SetHealth(AmiHealth::State::kUp, "");
}

void TDM::LoginRefused(const std::string& message) {
    log_.GravaLog("AMI:", "Login recusado pelo servidor: " + message);
    ++refusals_;
    ticks_to_skip_ = TicksAfterRefusal(refusals_) - 1;
    up_ = false;
    LinkClose();
    if (watch_) {
        watch_->BrokerRefused(message);
        ShowBridge();
    } else {
        SetHealth(AmiHealth::State::kRefused, message);
    }
}

void TDM::TelnetAMILost(const std::string& reason) {
    Lost(reason);
}

void TDM::Lost(const std::string& reason) {
    log_.GravaLog("AMI:", kConnectionLost + reason);
    up_ = false;
    awaiting_login_ = false;
    LinkClose();
    ShowDown(reason);
}

void TDM::SetHealth(AmiHealth::State state, std::string reason) {
    health_ = {state, std::move(reason), loop_.clock().now()};
    events_.AmiChanged(health_);
}

void TDM::TimerPingTimer() {
    if (nats_) return;  // the broker link pings by itself
    // Stamped by the link's own thread: what a busy user-interface thread has
    // not handled yet still counts as heard.
    const TimePoint heard = std::max(last_received_, telnet_->LastReceived());
    if (telnet_->connected() && loop_.clock().now() - heard >= kSilenceLimit) {
        Lost("Nenhuma resposta do servidor em " + std::to_string(kSilenceLimit.count() / 1000) +
             " s.");
        return;
    }
    PingAMI();
}

void TDM::TimerReconexaoTimer() {
    if (LinkConnected() || LinkConnecting()) return;
    if (ticks_to_skip_ > 0) {
        --ticks_to_skip_;
        return;
    }
    // Shown again at every attempt; a refusal stays shown instead.
    if (health_.state != AmiHealth::State::kRefused) events_.AmiChanged(health_);
    log_.GravaLog("Sistema =>",
                  nats_ ? "Fazendo conexão no broker NATS." : "Fazendo conexão no AMI.");
    LinkConnect();
}

void TDM::TimerRefreshTimer() {
    if (nats_) {
        FollowAgent();
        if (loop_.clock().now() >= watch_due_) ShowBridge();
    }
    RunRequestedRefresh(state_, log_, loop_.clock(), service_);
}

// Not asked again while the previous one is awaited, as an overdue tick is
// not queued.
void TDM::TimerFilaTimer() {
    if (service_ != nullptr && !service_->PendenciaPending()) service_->GetPendencia();
}

void TDM::TimerAtendTimeTimer() {
    if (auto shown = TickCallClock(state_)) events_.CallClockShown(*shown);
}

void TDM::TimerAtendPauseTimeTimer() {
    if (auto shown = TickPauseClock(state_)) events_.PauseClockShown(*shown);
}

}  // namespace daduzo
