#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QTest>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "ami/data_module.h"
#include "ami_session.h"
#include "app/program.h"
#include "asterisk_server.h"
#include "bridge/broker_users.h"
#include "core/agent_state.h"
#include "core/cipher.h"
#include "gui/gui_fixture.h"
#include "support/recording_http_server.h"
#include "ui/qt/main_window.h"

namespace daduzo::testing {

// The AMI user of deploy/asterisk/manager.conf and the test's own user.
inline const char kAmiUser[] = "daduzo";
inline const char kAmiSecret[] = "troque-esta-senha";
// The bridge's own AMI user there.
inline const char kBridgeUser[] = "daduzo-bridge";
inline const char kBridgeSecret[] = "troque-esta-senha-da-ponte";
inline const char kDriverUser[] = "teste";
// The agent's extension, its phone's channel and the agent code.
inline const char kRamal[] = "2001";
inline const char kCanal[] = "Local/2001@telefones";
inline const char kAgente[] = "1001";

// Long enough for Asterisk, a web request and the program's quiet time on a
// busy machine; the waits end as soon as what they wait for is there.
constexpr int kWait = 15000;

// A real Asterisk on a loopback address of the test's own, the recording web
// service on the same address, the whole program (offscreen) pointed at both,
// and the test's own AMI session that drives the calls and sees every event.
// The program runs on this thread's Qt event loop: every wait pumps it.
class RealAsterisk : public ::testing::Test {
  protected:
    void SetUp() override {
        server_ = std::make_unique<AsteriskServer>(FreeLoopbackAddress(), workstations_);
        std::string why;
        ASSERT_TRUE(server_->Start(&why)) << why;
        web_ = std::make_unique<RecordingHttpServer>(server_->address());
        web_->SetHandler(WebService);
        driver_ = std::make_unique<AmiSession>(server_->address(), kDriverUser, "teste");
        ASSERT_TRUE(driver_->LoggedIn());
        dir_ = server_->folder() / "estacao";
        std::filesystem::create_directories(dir_);
    }

    void TearDown() override {
        program_.reset();
        driver_.reset();
        web_.reset();
        if (HasFailure()) std::cerr << "Asterisk said:\n" << server_->Messages();
        server_.reset();
    }

    // The web service's part: a logged-in agent 1001 at extension 2001.
    static HttpReply WebService(const RecordedRequest& r) {
        const std::string script = r.path.substr(r.path.rfind('/') + 1);
        if (script == "cxGetAtendInfo.php") {
            return HttpReply::Ok(
                "login!Logado\r\nmembername!Ana Souza!Agent/1001\r\npausa!N!!\r\n"
                "tipo_atendimento!1\r\nbina!!\r\nbinadac!\r\nbinatime!\r\nconsulta!\r\n"
                "listafila!suporte|\r\n");
        }
        if (script == "cxListaPausa.php") return HttpReply::Ok(R"([{"id":1,"d":"Lanche"}])");
        if (script == "cxGetPendencia.php") return HttpReply::Ok("suporte(0)");
        return HttpReply::Ok("");
    }

    // config.ini as an administrator writes it, with the credentials stored
    // the program's way, and the program started from it. The web service is
    // the recording one unless `web_port` names another on the same address.
    void StartProgram(const std::string& secret = kAmiSecret, int web_port = 0) {
        const Key16 key = DefaultKey();
        std::ofstream(dir_ / "config.ini", std::ios::binary)
            << "Ramal:=" << kRamal << "\r\nCanal:=" << kCanal << "\r\nServ:=" << server_->address()
            << ":" << (web_port != 0 ? web_port : web_->port())
            << "\r\nOnLog:=S\r\nVersao:=Daduzo - Asterisk real\r\n"
            << "UserSrv:=" << EncifraTexto(kAmiUser, key)
            << "\r\nPassSrv:=" << EncifraTexto(secret, key) << "\r\n";
        program_ = std::make_unique<Program>(
            ProgramOptions{5038, dir_ / "config.ini", server_->address()});
        program_->Start();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Princ()));
    }

    // The broker's users: the bridge publishes; workstation 2001 reads its own
    // subjects (the agent code's and this deployment's channel's) and
    // publishes nothing.
    static std::string BrokerUsers() {
        AgentState desk;
        desk.Ramal = kRamal;
        desk.Canal = kCanal;
        return AuthorizationBlock(
            {BridgeUser("bridge", "bridge-secret"),
             WorkstationUser("ws2001", "secret-2001", WorkstationSubjects(desk, {kAgente}))});
    }
    // config.ini of a workstation that reads its events from the broker at
    // `url` and holds no AMI credentials.
    void WriteBrokerConfig(const std::string& url) {
        const Key16 key = DefaultKey();
        std::ofstream(dir_ / "config.ini", std::ios::binary)
            << "Ramal:=" << kRamal << "\r\nCanal:=" << kCanal << "\r\nServ:=" << server_->address()
            << ":" << web_->port() << "\r\nOnLog:=S\r\nVersao:=Daduzo - Asterisk real\r\n"
            << "Nats:=" << url << "\r\nUserNats:=" << EncifraTexto("ws2001", key)
            << "\r\nPassNats:=" << EncifraTexto("secret-2001", key) << "\r\n";
    }

    MainWindow& Princ() { return program_->frmPrinc(); }
    std::string Label(const char* name) {
        return Find<QLabel>(Princ(), name)->text().toStdString();
    }
    bool Shows(const char* name, const std::string& text, int ms = kWait) {
        return QTest::qWaitFor([&] { return Label(name) == text; }, ms);
    }
    // The activity log (Memo1) and the trace markers (Memo2), repeats written out.
    std::string Memo(const char* name) {
        return LogViewText(Princ(), name, std::string(name) == "Memo1" ? 2 : 1);
    }
    static int Occurrences(const std::string& text, const std::string& needle) {
        int n = 0;
        for (auto at = text.find(needle); at != std::string::npos;
             at = text.find(needle, at + needle.size())) {
            ++n;
        }
        return n;
    }
    // Entries of the activity log under `label` that contain `needle` (each
    // entry also has a time-stamped line, not counted).
    int LogEntries(const std::string& label, const std::string& needle) {
        int n = 0;
        std::istringstream lines(Memo("Memo1"));
        for (std::string line; std::getline(lines, line);) {
            if (line.starts_with(label + " ") && line.find(needle) != std::string::npos) ++n;
        }
        return n;
    }
    int Requests(const std::string& script) const {
        int n = 0;
        for (const auto& r : web_->Requests()) {
            if (r.path.ends_with("/" + script)) ++n;
        }
        return n;
    }
    // The AMI sessions Asterisk has for the program's user, from its console.
    int ProgramSessions() { return Sessions(kAmiUser); }

    // The AMI sessions logged in as `user`.
    int Sessions(const std::string& user) {
        int n = 0;
        const std::string table = server_->Cli("manager show connected");
        for (auto at = table.find(user + " "); at != std::string::npos;
             at = table.find(user + " ", at + 1)) {
            n += at == 0 || std::isspace(static_cast<unsigned char>(table[at - 1]));
        }
        return n;
    }

    std::string workstations_ = "127.0.0.0/255.0.0.0";  // let in besides the deployed network
    std::unique_ptr<AsteriskServer> server_;
    std::unique_ptr<RecordingHttpServer> web_;
    std::unique_ptr<AmiSession> driver_;
    std::filesystem::path dir_;
    std::unique_ptr<Program> program_;
};

}  // namespace daduzo::testing
