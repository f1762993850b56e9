// The data module: its components and the AMI link's routines (login, ping,
// reconnection).
#include "ami/data_module.h"

#include <exception>

namespace daduzo {

using std::chrono::milliseconds;

namespace {
constexpr milliseconds kLinkTimeout{1000};
constexpr char kNotConnected[] = "Comando não enviado. AMI não esta conectado.";
constexpr char kConnectionLost[] = "O sistema perdeu a conexão com o servidor.\n\r";
}  // namespace

TDM::TDM(AgentState& state, ActivityLog& log, EventLoop& loop, MainView& view)
    : state_(state), log_(log), loop_(loop), view_(view) {
    // The reader thread only hands each block over; framing and rules run on
    // the user-interface thread, in the order the blocks came.
    std::weak_ptr<bool> alive = alive_;
    telnet_ = std::make_unique<TelnetAMI>([this, alive](std::string block) {
        loop_.post([this, alive, block = std::move(block)] {
            if (alive.lock()) TelnetAMIDataAvailable(block);
        });
    });
    telnet_->SetOnConnected([this] { TelnetAMIConnected(); });

    auto timer = [this](int ms, void (TDM::*tick)()) {
        return loop_.make_timer(milliseconds(ms), [this, tick] { (this->*tick)(); });
    };
    timer_ping_ = timer(10000, &TDM::TimerPingTimer);
    timer_refresh_ = timer(100, &TDM::TimerRefreshTimer);
    timer_reconexao_ = timer(15000, &TDM::TimerReconexaoTimer);
    timer_atend_time_ = timer(1000, &TDM::TimerAtendTimeTimer);
    timer_atend_pause_time_ = timer(1000, &TDM::TimerAtendPauseTimeTimer);
    timer_fila_ = timer(5000, &TDM::TimerFilaTimer);
}

TDM::~TDM() {
    alive_.reset();
    telnet_.reset();  // joins the reader before the rest goes
}

void TDM::DataModuleCreate() {
    telnet_->SetConnectTimeout(kLinkTimeout);
    telnet_->SetReadTimeout(kLinkTimeout);
    telnet_->SetHost(state_.Serv);
    state_.ContaPausa = false;
    state_.ContaAtend = false;
    timer_refresh_->start();
    timer_reconexao_->start();
    timer_atend_time_->start();
    timer_atend_pause_time_->start();
}

void TDM::EnviaAMI(const std::string& line) {
    try {
        log_.GravaLog("AMI =>", line);
        if (telnet_->connected()) {
            telnet_->WriteLine(line);
        } else {
            // Dropped, not queued: the next ping or login says it again.
            log_.GravaLog("AMI =>", kNotConnected);
        }
    } catch (const std::exception& e) {
        log_.GravaLog("AMI:", std::string(kConnectionLost) + e.what());
        // Closing lets the reconnection timer open a fresh connection.
        telnet_->Close();
    }
}

bool TDM::LoginAMI() {
    log_.GravaLog("Sistema =>", "Iniciando Login no Servidor");
    EnviaAMI("Action: Login");
    EnviaAMI("UserName: " + state_.UserSrv);
    EnviaAMI("Secret: " + state_.PassSrv);
    EnviaAMI("");
    return true;
}

void TDM::PingAMI() {
    EnviaAMI("Action: ping");
    EnviaAMI("");
}

void TDM::TelnetAMIConnected() {
    LoginAMI();
    // Already running after the first connection: the pings keep their rhythm.
    timer_ping_->start();
}

void TDM::TimerPingTimer() {
    PingAMI();
}

void TDM::TimerReconexaoTimer() {
    if (telnet_->connected()) return;
    view_.LNumero("Falha Conexão");
    view_.LNumeroSecund("Reconectando...");
    view_.LNumeroTime("");
    view_.LNumeroSecundTime("");
    log_.GravaLog("Sistema =>", "Fazendo conexão no AMI.");
    try {
        telnet_->Connect();
    } catch (const std::exception& e) {
        log_.GravaLog("Sistema =>", e.what());
        return;
    }
    RequestRefresh(state_, loop_.clock());
    if (on_reconnected_) on_reconnected_();
}

}  // namespace daduzo
