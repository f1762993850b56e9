// The program reading its events through daduzo-bridge (run as a process, as
// the package installs it) and nats-server, against a real Asterisk: the
// window shows Asterisk's state as a direct desk does, and reloads the
// agent's status as soon as the bridge is logged in again.
#include <signal.h>

#include <atomic>
#include <thread>

#include "asterisk_fixture.h"
#include "support/nats_server.h"
#include "support/program_process.h"

namespace daduzo::testing {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

// What the bridge and the desk promise.
constexpr int kWithinOneSecond = 1000;
// Three of the bridge's heartbeats (2 s each), and the desk's 100 ms tick.
constexpr int kThreeHeartbeats = 3 * 2000 + 100;
// Asterisk's boot and the bridge's next attempt (every 15 s).
constexpr int kAsteriskBack = 40000;

class RealAsteriskThroughBridge : public RealAsterisk {
  protected:
    void SetUp() override {
        RealAsterisk::SetUp();
        if (HasFatalFailure()) return;
        web_->SetHandler([this](const RecordedRequest& r) { return Answer(r); });
        broker_ = std::make_unique<NatsServer>(BrokerUsers(), server_->address());
        broker_->Start();
        StartBridge();
        ASSERT_TRUE(Pumped([&] { return bridge_->Count("AMI: conectado a") == 1; }, kWait))
            << bridge_->said();
        WriteBrokerConfig(broker_->url());
        program_ =
            std::make_unique<Program>(ProgramOptions{5038, dir_ / "config.ini", std::nullopt});
        program_->Start();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Princ()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return program_->DM().connected(); }, kWait))
            << Memo("Memo1");
        ASSERT_TRUE(Shows("LStatus", "Status: Logado"));
    }
    void TearDown() override {
        program_.reset();
        if (HasFailure() && bridge_) std::cerr << "daduzo-bridge said:\n" << bridge_->said();
        bridge_.reset();
        broker_.reset();
        RealAsterisk::TearDown();
    }

    // The web service of the fixture, with the agent logged in or out.
    HttpReply Answer(const RecordedRequest& r) {
        if (!logged_in_ && r.path.ends_with("/cxGetAtendInfo.php")) {
            return HttpReply::Ok(
                "login!Deslogado\r\nmembername!!\r\npausa!N!!\r\ntipo_atendimento!1\r\nbina!!\r\n"
                "binadac!\r\nbinatime!\r\nconsulta!\r\nlistafila!\r\n");
        }
        return WebService(r);
    }

    void StartBridge() {
        bridge_ = std::make_unique<ProgramProcess>(
            DADUZO_BRIDGE_PROGRAM,
            std::vector<std::string>{"--ami", server_->address() + ":5038", "--ami-user",
                                     kBridgeUser, "--nats", broker_->url(), "--nats-user",
                                     "bridge"},
            std::vector<std::string>{std::string("DADUZO_AMI_SECRET=") + kBridgeSecret,
                                     "DADUZO_NATS_PASSWORD=bridge-secret"});
    }

    // How long it took since `from`, printed for the figures in docs/NATS.md.
    static long long Took(const char* what, SteadyClock::time_point from) {
        const long long ms = (SteadyClock::now() - from) / 1ms;
        std::cout << "[ measured ] " << what << ": " << ms << " ms" << std::endl;
        return ms;
    }
    // Waits for `done` while the program runs on this thread's event loop.
    static bool Pumped(const std::function<bool()>& done, int ms) {
        return QTest::qWaitFor(done, ms);
    }
    // Work on another thread while the program keeps running on this one.
    class Meanwhile {
      public:
        explicit Meanwhile(std::function<void()> work)
            : worker_([this, work = std::move(work)] {
                  work();
                  finished_ = true;
              }) {}
        ~Meanwhile() { Wait(); }
        void Wait() {
            if (!worker_.joinable()) return;
            (void)QTest::qWaitFor([&] { return finished_.load(); }, 60000);
            worker_.join();
        }

      private:
        std::atomic<bool> finished_{false};
        std::thread worker_;
    };
    std::string AmiTooltip() {
        return Find<QWidget>(Princ(), "AmiIndicator")->toolTip().toStdString();
    }

    std::unique_ptr<NatsServer> broker_;
    std::unique_ptr<ProgramProcess> bridge_;
    std::atomic<bool> logged_in_{true};
};

TEST_F(RealAsteriskThroughBridge,
       AsteriskStoppedIsShownWithinASecondAndTheStatusReloadsOnItsReturn) {
    const auto stopped = SteadyClock::now();
    Meanwhile stopping([&] { server_->Stop(); });  // core stop now
    EXPECT_TRUE(Shows("LNumero", "Falha Conexão", kWithinOneSecond)) << Label("LNumero");
    Took("core stop now to the loss shown", stopped);
    stopping.Wait();
    EXPECT_EQ(Label("LNumeroSecund"), "Reconectando...");
    EXPECT_FALSE(program_->DM().connected());
    EXPECT_NE(AmiTooltip().find("Broker NATS: conectado"), std::string::npos) << AmiTooltip();
    EXPECT_NE(AmiTooltip().find("daduzo-bridge: sem conexão com o Asterisk"), std::string::npos)
        << AmiTooltip();

    std::string why;
    bool started = false;
    Meanwhile([&] { started = server_->Start(&why); }).Wait();
    ASSERT_TRUE(started) << why;
    const int before = Requests("cxGetAtendInfo.php");
    ASSERT_TRUE(Pumped([&] { return bridge_->Count("AMI: conectado a") == 2; }, kAsteriskBack))
        << bridge_->said();
    const auto logged_in = SteadyClock::now();
    EXPECT_TRUE(Pumped([&] { return Requests("cxGetAtendInfo.php") > before; }, kWithinOneSecond))
        << "the status was not asked for within 1 s of the bridge's login";
    Took("the bridge's login to the status asked for", logged_in);
    EXPECT_TRUE(program_->DM().connected());
    EXPECT_TRUE(Shows("LStatus", "Status: Logado"));
}

TEST_F(RealAsteriskThroughBridge, TheBridgeKilledIsShownWithinThreeHeartbeatsAndItsNextRunReloads) {
    const auto killed = SteadyClock::now();
    bridge_->Kill();  // SIGKILL: nothing said to the desks
    EXPECT_TRUE(Shows("LNumero", "Falha Conexão", kThreeHeartbeats));
    Took("the bridge killed to the loss shown", killed);
    EXPECT_NE(AmiTooltip().find("Nenhum sinal do daduzo-bridge em 6 s."), std::string::npos)
        << AmiTooltip();
    EXPECT_FALSE(program_->DM().connected());

    const int before = Requests("cxGetAtendInfo.php");
    StartBridge();
    ASSERT_TRUE(Pumped([&] { return bridge_->Count("AMI: conectado a") == 1; }, kWait))
        << bridge_->said();
    const auto logged_in = SteadyClock::now();
    EXPECT_TRUE(Pumped([&] { return Requests("cxGetAtendInfo.php") > before; }, kWithinOneSecond));
    Took("the new bridge's login to the status asked for", logged_in);
    EXPECT_TRUE(program_->DM().connected());
    EXPECT_TRUE(Shows("LStatus", "Status: Logado"));
}

// Asterisk restarting logs the agent out of its queues; the web service says
// so, and the desk must not keep showing the agent logged in.
TEST_F(RealAsteriskThroughBridge, CoreRestartNowLeavesNoStaleLogado) {
    logged_in_ = false;  // what the web service answers from now on
    const auto restarted = SteadyClock::now();
    server_->Cli("core restart now");
    EXPECT_TRUE(Shows("LNumero", "Falha Conexão", kWithinOneSecond)) << Label("LNumero");
    Took("core restart now to the loss shown", restarted);
    bool booted = false;
    Meanwhile([&] { booted = server_->WaitFullyBooted(); }).Wait();
    ASSERT_TRUE(booted);
    EXPECT_TRUE(Shows("LStatus", "Status: Deslogado", kAsteriskBack)) << Label("LStatus") << "\n"
                                                                      << Memo("Memo1");
    Took("core restart now to the agent shown logged out", restarted);
    EXPECT_TRUE(program_->DM().connected());
}

}  // namespace
}  // namespace daduzo::testing
