// The window never waits for the network: with the web service hanging, the
// program's windows open, take typing and close at once.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "app/program.h"
#include "gui_fixture.h"
#include "support/loopback_ami_server.h"

namespace daduzo::testing {
namespace {

using Clock = std::chrono::steady_clock;

class HangingWebService : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("daduzo_hang_" + std::to_string(QCoreApplication::applicationPid()));
        std::filesystem::create_directories(dir_);
        std::ofstream(dir_ / "config.ini", std::ios::binary)
            << "Ramal:=2001\r\nServ:=127.0.0.1\r\nVersao:=Daduzo\r\nCanal:=SIP/2001\r\n";
        web.Answer(std::string(kScripts) + "cxGetAtendInfo.php", HttpReply::Hang());
        program = std::make_unique<Program>(ProgramOptions{ami.port(), dir_ / "config.ini", {}});
        program->Start();
        program->State().UrlBase = web.Url(kScripts);
        // The first refresh goes out once the login is accepted, and hangs.
        ASSERT_TRUE(WaitUntil(
            [&] {
                for (const auto& r : web.Requests()) {
                    if (r.path.ends_with("cxGetAtendInfo.php")) return true;
                }
                return false;
            },
            10000));
    }
    void TearDown() override {
        program.reset();
        std::filesystem::remove_all(dir_);
    }

    LoopbackAmiServer ami;
    RecordingHttpServer web;
    std::filesystem::path dir_;
    std::unique_ptr<Program> program;
};

TEST_F(HangingWebService, TheCallListOpensAndTypedDigitsArriveAtOnce) {
    MainWindow& princ = program->frmPrinc();
    QTest::mouseClick(Find<QPushButton>(princ, "SBLigacoes"), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(program->frmListaLig().isVisible());
    EXPECT_EQ(program->frmListaLig().Cell(0, 0), "Hora");

    auto* edit = Find<QLineEdit>(princ, "EditNumero");
    QTest::keyClicks(edit, "5551234");
    QCoreApplication::processEvents();
    EXPECT_EQ(edit->text(), "5551234");
}

// The 5 s request limit is not waited for: the hung request is abandoned.
// (The bound tells "abandoned" from "waited out", with room for a slow machine.)
TEST_F(HangingWebService, ClosingTheWindowEndsTheProgramAtOnce) {
    program->frmPrinc().close();
    const auto start = Clock::now();
    program.reset();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
}

// While the password check is awaited the button cannot be pressed again.
TEST(LoginDialogWaiting, TheButtonIsDisabledUntilTheAnswerArrives) {
    Desktop d;
    d.server.Answer(std::string(kScripts) + "cxGetLogin.php",
                    HttpReply::Drip("false", std::chrono::milliseconds(200)));
    d.login.show();
    auto* button = Find<QPushButton>(d.login, "BLogin");
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return !d.boxes.shown.empty(); }));
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(d.boxes.shown, std::vector<std::string>{"message:Senha não confere."});
    EXPECT_EQ(d.server.RequestCount(), 1u);
}

}  // namespace
}  // namespace daduzo::testing
