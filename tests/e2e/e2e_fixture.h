#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "ami/data_module.h"
#include "app/program.h"
#include "bridge/bridge.h"
#include "core/cipher.h"
#include "gui/gui_fixture.h"
#include "simulator.h"
#include "support/nats_server.h"
#include "ui/qt/login_dialog.h"
#include "ui/qt/main_window.h"

namespace daduzo::testing {

// Long enough for a web request, an AMI event and the refresh it triggers on a
// busy machine; the waits end as soon as the window shows what is expected.
constexpr int kShortWait = 10000;
// The pending-queues line is re-read every 5 s.
constexpr int kQueuesWait = 15000;

// The whole program (windows, data module, web-service client) started from the
// simulator's own config.ini, against daduzo-sim on ephemeral ports. The program
// runs on this thread's Qt event loop; the simulator on its own threads.
class EndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        sim::SimOptions options;
        options.ami_port = 0;
        options.http_port = 0;
        options.seed = 7;
        options.call_min_seconds = options.call_max_seconds = 0;  // callers come from the test
        // Calls last until someone hangs up.
        options.timings.min_call_seconds = options.timings.max_call_seconds = 3600;
        sim_ = std::make_unique<sim::Simulator>(options);
        sim_->Start();
        if (through_bridge_) StartBridgeAndBroker();

        dir_ = std::filesystem::temp_directory_path() /
               ("daduzo_e2e_" + std::to_string(QCoreApplication::applicationPid()));
        std::filesystem::create_directories(dir_);
        WriteConfig();

        program_ = std::make_unique<Program>(
            ProgramOptions{sim_->ami_port(), dir_ / "config.ini", "127.0.0.1"});
        program_->Start();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Princ()));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return Connected() && LabelIs("LStatus", "Status: Deslogado"); }, kShortWait))
            << "connected to the simulator and refreshed; status: " << Label("LStatus");
    }

    void TearDown() override {
        program_.reset();
        bridge_.reset();
        broker_.reset();
        sim_->Stop();
        std::filesystem::remove_all(dir_);
    }

    // The many-desks pipeline: the simulator's AMI server, one daduzo-bridge
    // session, nats-server with the workstation permissions.
    void StartBridgeAndBroker() {
        broker_ = std::make_unique<NatsServer>(WorkstationPermissions());
        broker_->Start();
        StartBridge();
    }
    void StartBridge() {
        bridge_ = std::make_unique<Bridge>(
            BridgeOptions("127.0.0.1", sim_->ami_port(), "daduzo", "daduzo-sim", broker_->url()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return bridge_->AmiUp(); }, kShortWait));
    }

    // The simulator's config.ini, with the web service's port in Serv; log mode
    // so that the consult and transfer buttons are on screen; no screen pop
    // (it would open a browser).
    void WriteConfig() {
        std::ifstream in(DADUZO_SIM_CONFIG_INI, std::ios::binary);
        ASSERT_TRUE(in) << DADUZO_SIM_CONFIG_INI;
        std::ostringstream out;
        std::string line;
        while (std::getline(in, line)) {
            if (line.starts_with("Serv:=")) {
                line = "Serv:=127.0.0.1:" + std::to_string(sim_->http_port());
            } else if (line.starts_with("OnLog:=")) {
                line = "OnLog:=S";
            } else if (line.starts_with("Web:=") || line.starts_with("WebDac:=")) {
                continue;
            }
            out << line << "\r\n";
        }
        if (through_bridge_) {
            out << "Nats:=" << broker_->url() << "\r\n"
                << "UserNats:=" << EncifraTexto("ws2001", DefaultKey()) << "\r\n"
                << "PassNats:=" << EncifraTexto("secret-2001", DefaultKey()) << "\r\n";
        }
        std::ofstream(dir_ / "config.ini", std::ios::binary) << out.str();
    }

    MainWindow& Princ() { return program_->frmPrinc(); }
    bool Connected() { return program_->DM().connected(); }

    std::string Label(const char* name) {
        return Find<QLabel>(Princ(), name)->text().toStdString();
    }
    bool LabelIs(const char* name, const std::string& text) { return Label(name) == text; }
    void Click(QWidget& window, const char* name) {
        QTest::mouseClick(Find<QAbstractButton>(window, name), Qt::LeftButton);
    }

    // Waits for the window to show `text` in the label `name`.
    ::testing::AssertionResult Shows(const char* name, const std::string& text,
                                     int ms = kShortWait) {
        if (QTest::qWaitFor([&] { return LabelIs(name, text); }, ms)) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure()
               << name << " shows \"" << Label(name) << "\", not \"" << text << "\"";
    }

    // A control endpoint of the simulator, e.g. "/sim/call?queue=suporte".
    nlohmann::json Control(const std::string& path) {
        httplib::Client client("127.0.0.1", sim_->http_port());
        client.set_read_timeout(5, 0);
        auto reply = client.Get(path);
        EXPECT_TRUE(reply && reply->status == 200) << path;
        return reply ? nlohmann::json::parse(reply->body, nullptr, false) : nlohmann::json();
    }
    // The simulator's view of one agent.
    nlohmann::json Agent(const std::string& code) {
        const nlohmann::json state = Control("/sim/state");
        for (const auto& a : state["agents"]) {
            if (a["code"] == code) return a;
        }
        ADD_FAILURE() << "no agent " << code;
        return {};
    }

    // Logs agent `code` in through the login dialog, ticking the queues at
    // `ticks` (positions in the dialog's list).
    void LogIn(const std::string& code, const std::string& password,
               std::initializer_list<int> ticks) {
        Click(Princ(), "SBLogin");
        LoginDialog& login = program_->frmLogin();
        ASSERT_TRUE(login.isVisible());
        QApplication::setActiveWindow(&login);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&login));
        auto* agente = Find<QLineEdit>(login, "EAgente");
        QTest::keyClicks(agente, QString::fromStdString(code));
        QTest::keyClick(agente, Qt::Key_Tab);  // leaving the field loads the queues
        auto* list = Find<QListWidget>(login, "CheckListBox1");
        const int needed = ticks.size() == 0 ? 0 : std::max(ticks) + 1;
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->count() >= needed; }, kShortWait));
        for (int i : ticks) {
            ASSERT_LT(i, list->count());
            list->item(i)->setCheckState(Qt::Checked);
        }
        QTest::keyClicks(Find<QLineEdit>(login, "ESenha"), QString::fromStdString(password));
        Click(login, "BLogin");
    }

    void LogInAna() {
        LogIn("1001", "1234", {0, 1});
        ASSERT_TRUE(Shows("LStatus", "Status: Logado"));
    }

    // A caller joins `queue` through the simulator's control interface.
    void Call(const std::string& queue, const std::string& number) {
        EXPECT_EQ(Control("/sim/call?queue=" + queue + "&number=" + number + "&dac=40043001")["ok"],
                  true);
    }

    // Set before SetUp: the desktop reads the broker instead of the AMI server.
    bool through_bridge_ = false;
    std::unique_ptr<sim::Simulator> sim_;
    std::unique_ptr<NatsServer> broker_;
    std::unique_ptr<Bridge> bridge_;
    std::filesystem::path dir_;
    std::unique_ptr<Program> program_;
};

}  // namespace daduzo::testing
