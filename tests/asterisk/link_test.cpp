// The AMI link against a real Asterisk, as the agent's window shows it: a
// server restart, a wrong secret, a workstation outside the user's network.
#include "asterisk_fixture.h"

namespace daduzo::testing {
namespace {

TEST_F(RealAsterisk, LogsInAgainAfterCoreRestart) {
    StartProgram();
    ASSERT_TRUE(QTest::qWaitFor([&] { return program_->DM().connected(); }, kWait))
        << Memo("Memo1");
    ASSERT_EQ(ProgramSessions(), 1);
    const int status_before = Requests("cxGetAtendInfo.php");

    server_->Cli("core restart now");
    // The Shutdown event is of the system class, which the program's user does
    // not read: the link sees the connection close.
    EXPECT_TRUE(Shows("LNumero", "Falha Conexão")) << Label("LNumero");
    EXPECT_FALSE(program_->DM().connected());
    bool shutdown_sent = false;
    for (const std::string& m : driver_->Messages()) {
        if (AmiHeader(m, "Event") == "Shutdown")
            shutdown_sent = AmiHeader(m, "Privilege") == "system,all";
    }
    EXPECT_TRUE(shutdown_sent) << "the test's user reads every class";
    EXPECT_EQ(LogEntries("AMI <=", "Shutdown"), 0);
    ASSERT_TRUE(server_->WaitFullyBooted());

    // A reconnection attempt (every 15 s; one may fall while the server boots)
    // logs in again and reloads the status.
    ASSERT_TRUE(QTest::qWaitFor([&] { return program_->DM().connected(); }, 40000))
        << Memo("Memo1");
    EXPECT_EQ(ProgramSessions(), 1) << server_->Cli("manager show connected");
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return Requests("cxGetAtendInfo.php") > status_before; }, kWait));
    EXPECT_TRUE(Shows("LStatus", "Status: Logado"));
    // The log view is written a moment after the fact.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return LogEntries("AMI <=", "Authentication accepted") == 2; }, kWait))
        << Memo("Memo1");
}

TEST_F(RealAsterisk, WrongSecretIsShownAsARefusedLogin) {
    StartProgram("senha-errada");
    EXPECT_TRUE(Shows("LNumero", "Login recusado")) << Label("LNumero");
    EXPECT_EQ(Label("LNumeroSecund"), "Authentication failed");
    EXPECT_FALSE(program_->DM().connected());
    EXPECT_EQ(Requests("cxGetAtendInfo.php"), 0) << "nothing is asked while refused";
    EXPECT_EQ(ProgramSessions(), 0);
    EXPECT_NE(server_->Messages().find("failed to authenticate as 'daduzo'"), std::string::npos);
}

// The deployed user admits the agents' network only; this workstation is not in it.
class OutsideTheAgentsNetwork : public RealAsterisk {
  protected:
    OutsideTheAgentsNetwork() { workstations_ = "10.0.0.0/255.0.0.0"; }
};

TEST_F(OutsideTheAgentsNetwork, TheRightSecretIsRefusedToo) {
    StartProgram();
    EXPECT_TRUE(Shows("LNumero", "Login recusado")) << Label("LNumero");
    EXPECT_EQ(Label("LNumeroSecund"), "Authentication failed");
    EXPECT_FALSE(program_->DM().connected());
    EXPECT_EQ(ProgramSessions(), 0);
    EXPECT_NE(server_->Messages().find("failed to pass IP ACL as 'daduzo'"), std::string::npos);
}

}  // namespace
}  // namespace daduzo::testing
