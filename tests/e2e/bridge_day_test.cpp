// The real program through daduzo-bridge and nats-server, against the
// simulated call centre: the same refreshes as with its own AMI session, and
// the broker or the bridge going away and coming back.
#include <QStringList>

#include "e2e_fixture.h"

namespace daduzo::testing {
namespace {

class ThroughBridge : public EndToEnd {
  protected:
    void SetUp() override {
        through_bridge_ = true;
        EndToEnd::SetUp();
    }
};

// Every web request the window sent (script and query), in order, but the
// pending-queues reading that a 5 s timer adds wherever it falls.
std::vector<std::string> Requests(MainWindow& princ) {
    std::vector<std::string> requests;
    const QString log = QString::fromStdString(LogViewText(princ, "Memo1", 2));
    for (const QString& line : log.split('\n')) {
        if (line.startsWith("HttpGet =>") && !line.contains("cxGetPendencia")) {
            requests.push_back(line.section("/zerovEvivEderu/", 1).toStdString());
        }
    }
    return requests;
}

// Lets the refresh that the last events asked for happen (500 ms of quiet).
void Settle() {
    QTest::qWait(1500);
}

TEST_F(EndToEnd, ThroughTheBridgeTheDayMakesTheSameRequestsAsDirect) {
    const auto day = [this] {
        Settle();
        LogInAna();
        Settle();
        for (const char* queue : {"suporte", "vendas"}) {
            Call(queue, "11987654321");
            EXPECT_TRUE(Shows("LNumero", "11987654321"));
            EXPECT_TRUE(Shows("LNumeroSecund", queue));  // answered
            Settle();
            Click(Princ(), "SBDesligar");
            EXPECT_TRUE(Shows("LNumero", ""));
            Settle();
        }
        return Requests(Princ());
    };
    const auto direct = day();
    TearDown();
    through_bridge_ = true;
    SetUp();
    ASSERT_NE(program_->DM().Broker(), nullptr);
    const auto bridged = day();
    EXPECT_GT(direct.size(), 5u);
    EXPECT_EQ(bridged, direct);
}

TEST_F(ThroughBridge, BrokerGoneAndBackTheWindowRecoversByItself) {
    LogInAna();
    broker_->Stop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Connected(); }, kShortWait));
    EXPECT_TRUE(Shows("LNumero", "Falha Conexão", 20000));
    EXPECT_EQ(Label("LNumeroSecund"), "Reconectando...");

    broker_->Start();  // the bridge finds it again by itself, the window at its next attempt
    EXPECT_TRUE(QTest::qWaitFor([&] { return Connected(); }, 35000));
    EXPECT_TRUE(Shows("LNumero", ""));
    EXPECT_TRUE(Shows("LStatus", "Status: Logado"));
    Call("suporte", "11912345678");
    EXPECT_TRUE(Shows("LNumero", "11912345678"));
}

TEST_F(ThroughBridge, ABridgeRestartLosesNoEventAfterIt) {
    LogInAna();
    Call("suporte", "11911112222");
    EXPECT_TRUE(Shows("LNumero", "11911112222"));
    EXPECT_TRUE(Shows("LNumeroSecund", "suporte"));
    Click(Princ(), "SBDesligar");
    EXPECT_TRUE(Shows("LNumero", ""));

    bridge_.reset();
    StartBridge();  // a new run numbers its events from 1 again
    // The old run's goodbye may reach the desk first; the new run's state follows.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Connected(); }, kShortWait));
    Call("suporte", "11933334444");
    EXPECT_TRUE(Shows("LNumero", "11933334444"));
}

}  // namespace
}  // namespace daduzo::testing
