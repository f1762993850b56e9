// The data module without a server: its set-up and what the link does while
// it is down.
#include "ami/data_module.h"

#include <gtest/gtest.h>

#include "support/manual_event_loop.h"
#include "support/recording_views.h"

namespace daduzo {
namespace {

// Sets the log mode, a server name and both clock flags before anything runs, and does not create
// the module, so the create test can see creation turn ContaAtend and ContaPausa back to false.
class DataModuleTest : public ::testing::Test {
  protected:
    DataModuleTest() {
        state.ModoLog = true;
        state.Serv = "pbx.example";
        state.ContaAtend = true;
        state.ContaPausa = true;
    }

    // The log's labelled lines, without their stamped twins.
    std::vector<std::string> Entries() const {
        // Memo1 holds each logged line twice, the labelled text first and then its time-stamped
        // twin, so taking every even index gives the labelled lines only; the ping test's eight
        // Memo1 lines give four entries.
        std::vector<std::string> out;
        const auto memo1 = log.Memo1();
        for (std::size_t i = 0; i < memo1.size(); i += 2) out.push_back(memo1[i]);
        return out;
    }

    AgentState state;
    ManualEventLoop loop;
    ActivityLog log{state, loop.clock()};
    testing::RecordingMainEvents events;
    TDM dm{state, log, loop, events};
};

// Creation points the link at state.Serv on a fixed port, leaves it unconnected and starts the
// refresh, reconnect and two clock timers; ping and queue timers stay off, and nothing is raised
// or logged.
TEST_F(DataModuleTest, CreateSetsTheLinkUpAndStartsFourTimers) {
    EXPECT_FALSE(dm.TimerReconexao().running());  // nothing runs before creation
    dm.DataModuleCreate();

    EXPECT_EQ(dm.Telnet().Host(), "pbx.example");
    EXPECT_EQ(dm.Telnet().Port(), 5038);
    EXPECT_FALSE(dm.connected());
    EXPECT_FALSE(state.ContaAtend);
    EXPECT_FALSE(state.ContaPausa);
    EXPECT_TRUE(dm.TimerRefresh().running());
    EXPECT_TRUE(dm.TimerReconexao().running());
    EXPECT_TRUE(dm.TimerAtendTime().running());
    EXPECT_TRUE(dm.TimerAtendPauseTime().running());
    EXPECT_FALSE(dm.TimerPing().running());
    EXPECT_FALSE(dm.TimerFila().running());
    EXPECT_TRUE(events.events.empty());
    EXPECT_TRUE(log.Memo1().empty());
}

// PingAMI writes two lines, the action and an empty terminator; while down, each is logged and
// then followed by the refusal.
TEST_F(DataModuleTest, APingWhileDownLogsEachLineAndItsRefusal) {
    dm.PingAMI();
    const std::string refused = "AMI => Comando não enviado. AMI não esta conectado.";
    EXPECT_EQ(Entries(),
              (std::vector<std::string>{"AMI => Action: ping", refused, "AMI => ", refused}));
    ASSERT_EQ(log.Memo1().size(), 8u);
    // Index 4 is the empty labelled line and index 5 its stamped twin; the loop was never
    // advanced, so the stamp shows the clock's starting time.
    EXPECT_EQ(log.Memo1()[5], "09:00:00.000 => ");  // the empty line, stamped
}

TEST_F(DataModuleTest, ALoginWhileDownMasksTheCredentialsAndSendsNothing) {
    state.UserSrv = "admin";
    state.PassSrv = "segredo";
    // Both credentials come out as nine asterisks whatever their length: "admin" has five
    // characters and "segredo" seven.
    dm.LoginAMI();
    const std::string refused = "AMI => Comando não enviado. AMI não esta conectado.";
    EXPECT_EQ(Entries(), (std::vector<std::string>{
                             "Sistema => Iniciando Login no Servidor", "AMI => Action: Login",
                             refused, "AMI => Envia => UserName: *********", refused,
                             "AMI => Envia => Secret: *********", refused, "AMI => ", refused}));
}

}  // namespace
}  // namespace daduzo
