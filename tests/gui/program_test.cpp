// The whole program as main() builds it, against a loopback AMI server and a
// recording web service: start-up order, first connection, pause reasons.
#include "app/program.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <csignal>
#include <filesystem>
#include <fstream>

#include "ami/data_module.h"
#include "gui_fixture.h"
#include "support/loopback_ami_server.h"
#include "ui/qt/quit_on_signals.h"

namespace daduzo::testing {
namespace {

// Each run uses a directory named after the process id, so separate test processes do not share a
// config; TearDown deletes it.
class ProgramGui : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("daduzo_program_" + std::to_string(QCoreApplication::applicationPid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::filesystem::path WriteConfig(const std::string& text) {
        // Written in binary mode, so the "\r\n" line ends reach the file unchanged.
        std::ofstream(dir_ / "config.ini", std::ios::binary) << text;
        return dir_ / "config.ini";
    }

    std::filesystem::path dir_;
};

TEST_F(ProgramGui, StartsConnectsLogsInAndLoadsThePauseReasons) {
    LoopbackAmiServer ami;
    RecordingHttpServer web;
    web.Answer(std::string(kScripts) + "cxListaPausa.php",
               HttpReply::Ok(R"([{"id":1,"d":"Almo\u00e7o"},{"id":2,"d":"Treinamento"}])"));
    const auto config = WriteConfig(
        "Ramal:=2001\r\nServ:=127.0.0.1\r\nVersao:=Daduzo 2.0.0\r\n"
        "OnLog:=S\r\nCanal:=SIP/2001\r\n");

    Program program({ami.port(), config, std::nullopt});
    program.Start();
    // The web service of the test runs on its own port.
    program.State().UrlBase = web.Url(kScripts);
    MainWindow& princ = program.frmPrinc();
    EXPECT_EQ(princ.windowTitle(), "Daduzo 2.0.0");
    // frameGeometry includes the window frame; OnLog:=S makes this the log-mode size, unlike 476 x
    // 120.
    EXPECT_EQ(princ.frameGeometry().size(), QSize(750, 550)) << "log mode, outer size";

    // The menu reaches two actions only after the AMI login and the pause-list request succeed;
    // this waits up to 10 s.
    QTRY_VERIFY_WITH_TIMEOUT(princ.PopupMenu1()->actions().size() == 2, 10000);
    EXPECT_NE(ami.Received(0).find("Action: Login"), std::string::npos);
    EXPECT_TRUE(program.DM().connected());
    // This passes if the refresh is still pending or has already gone out as a request beyond the
    // pause list.
    EXPECT_TRUE(program.State().AtualizaPendente || web.RequestCount() > 1)
        << "the first refresh was requested";
    EXPECT_EQ(princ.PopupMenu1()->actions()[0]->text(), "Almoço");
}

// A session that ends (SIGTERM, SIGHUP) or Ctrl+C ends the program at once,
// without the questions closing the window asks, and in order: the log's
// file goes with it.
TEST_F(ProgramGui, ATerminationSignalEndsTheProgramAndRemovesTheLogFile) {
    LoopbackAmiServer ami;
    const auto config = WriteConfig("Ramal:=2001\r\nServ:=127.0.0.1\r\nOnLog:=S\r\n");
    const auto kept = dir_ / "Daduzo.log.tmp";
    // Installed before the Program exists, so a signal raised during exec reaches these handlers.
    QuitOnTerminationSignals();
    {
        Program program({ami.port(), config, std::nullopt});
        program.Start();
        program.State().StatusLogin = "Logado";
        ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(kept); }));
        // The log's temporary file is readable and writable by its owner only.
        EXPECT_EQ(std::filesystem::status(kept).permissions(),
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        // The signal is raised from inside the running event loop; a missed signal hits the 10 s
        // fallback, which exits with 1 and fails the check instead of hanging.
        QTimer::singleShot(0, [] { std::raise(SIGTERM); });
        QTimer::singleShot(10000, [] { QCoreApplication::exit(1); });
        EXPECT_EQ(QCoreApplication::exec(), 0);
    }
    // The file is checked once the Program's scope has ended.
    EXPECT_FALSE(std::filesystem::exists(kept));
    // Puts SIGINT and SIGHUP back to default handling for the tests that follow.
    for (const int s : {SIGINT, SIGHUP}) std::signal(s, SIG_DFL);
}

TEST_F(ProgramGui, MissingConfigIsReportedAndStartUpGoesOn) {
    SeenBox seen;
    // The answer is arranged before Start, because the box blocks start-up until it closes.
    AnswerNextBox(seen, QMessageBox::Ok);
    Program program({LoopbackAmiServer().port(), dir_ / "config.ini", std::nullopt});
    program.Start();
    EXPECT_EQ(seen.title, "Daduzo 2.0");
    EXPECT_TRUE(seen.text.startsWith(
        "Cannot open file \"" + QString::fromStdString((dir_ / "config.ini").string()) + "\". "))
        << seen.text.toStdString();
    EXPECT_TRUE(program.frmPrinc().isVisible());
    EXPECT_EQ(program.frmPrinc().windowTitle(), "Daduzo 2.0.0");
    // Without OnLog the window takes the normal 476 x 120 size.
    EXPECT_EQ(program.frmPrinc().size(), QSize(476, 120));
}

}  // namespace
}  // namespace daduzo::testing
