// The event stream end to end: a real AMI server on loopback sends events, the
// data module frames them and runs the rules on the user-interface thread, and
// the web-service client makes its requests on a real HTTP server.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>

#include "support/expanded_log.h"
#include "support/loopback_ami_server.h"
#include "support/recording_http_server.h"
#include "support/workstation.h"

namespace daduzo {
namespace {

using std::chrono::milliseconds;
using testing::HttpReply;
using testing::LoopbackAmiServer;
using testing::RecordingHttpServer;

constexpr const char* kBase = "/phpagi20/zerovEvivEderu/";

class AmiEventsWireTest : public ::testing::Test {
  protected:
    AmiEventsWireTest() {
        state.Ramal = "2001";
        state.CodAgente = "7001";
        state.Canal = "PJSIP/2001";
        state.Serv = "127.0.0.1";
        state.ModoLog = true;  // the markers tell when a message has been handled
        state.UrlBase = http.Url(kBase);
        http.Answer(Path("cxGetAtendInfo.php"), HttpReply::Ok("binatime!42"));
        http.Answer(Path("cxGetPendencia.php"), HttpReply::Ok("[]"));
        http.Answer(Path("cxListaPausa.php"), HttpReply::Ok(R"([{"id":1,"d":"Lanche"}])"));
        w.Start(ami.port());
        w.dm.Connect();
    }

    // The server sends only to connections it has taken in, and the link
    // counts once the login is accepted. The first refresh is left behind.
    void SetUp() override {
        ASSERT_TRUE(
            loop.wait_until([&] { return ami.OpenConnections() == 1 && w.dm.connected(); }));
        loop.advance(milliseconds(700));
        http.Clear();
    }

    static std::string Path(const std::string& script) { return std::string(kBase) + script; }

    std::size_t RequestsFor(const std::string& script) const {
        const auto requests = http.Requests();
        return static_cast<std::size_t>(std::count_if(
            requests.begin(), requests.end(),
            [&](const testing::RecordedRequest& r) { return r.path == Path(script); }));
    }

    std::size_t Markers(const std::string& marker) const {
        const auto memo2 = testing::Expanded(log.Memo2(), 1);
        return static_cast<std::size_t>(std::count(memo2.begin(), memo2.end(), marker));
    }

    // Lets the posted blocks run until `n` markers of the kind have appeared.
    bool HandledUntil(const std::string& marker, std::size_t n) {
        return loop.wait_until([&] { return Markers(marker) >= n; });
    }

    LoopbackAmiServer ami;
    RecordingHttpServer http;
    testing::Workstation w;
    ManualEventLoop& loop = w.loop;
    AgentState& state = w.state;
    ActivityLog& log = w.log;
    testing::RecordingMainView& view = w.view;
    TDM& dm = w.dm;
};

TEST_F(AmiEventsWireTest, RulesOneThreeAndNineReachTheWebService) {
    // Rule 1: the server's update for this extension refreshes at once.
    ami.Send(
        "Event: UserEvent\r\nPrivilege: user,all\r\nUserEvent: DaduzoUpdate\r\n"
        "Header1: 2001\r\n\r\n");
    ASSERT_TRUE(HandledUntil("#### Atualizacao Imediata ####", 1));
    ASSERT_TRUE(http.WaitForRequests(1));
    EXPECT_EQ(RequestsFor("cxGetAtendInfo.php"), 1u);
    EXPECT_EQ(http.Requests().back().target, Path("cxGetAtendInfo.php?ramal=2001"));

    // Rules 3 and 9, split across writes, plus an event for another agent:
    // one refresh, once 500 ms have passed without a new request.
    ami.Send(
        "Event: ExtensionStatus\r\nExten: 2001\r\nContext: ext-local\r\nStatus: 8\r\n\r\n"
        "Event: NewConnectedLine\r\nChannel: PJSIP/2001-0000001\r\nCallerIDNum: 20");
    ami.Send(
        "01\r\nConnectedLineNum: 5511999\r\n\r\n"
        "Event: NewConnectedLine\r\nCallerIDNum: 2002\r\n\r\n");
    ASSERT_TRUE(HandledUntil("#### Ativa Timer ####", 2));
    EXPECT_TRUE(loop.wait_until([&] {
        const auto memo1 = log.Memo1();
        return std::count_if(memo1.begin(), memo1.end(), [](const std::string& l) {
                   return l == "AMI <= Event: NewConnectedLine|_|#CallerIDNum: 2002";
               }) == 1;
    }));
    EXPECT_EQ(Markers("#### Ativa Timer ####"), 2u);

    loop.advance(milliseconds(500));
    EXPECT_EQ(RequestsFor("cxGetAtendInfo.php"), 1u);
    loop.advance(milliseconds(100));
    EXPECT_EQ(RequestsFor("cxGetAtendInfo.php"), 2u);
    loop.advance(milliseconds(2000));
    EXPECT_EQ(RequestsFor("cxGetAtendInfo.php"), 2u);

    // The refresh started the call clock from the server's count.
    EXPECT_FALSE(view.Get("LNumeroTime").empty());
    EXPECT_EQ(RequestsFor("cxGetPendencia.php"), 0u);
}

TEST_F(AmiEventsWireTest, QueueUpdateAndTimerFilaAskForThePendingQueues) {
    ami.Send("Event: UserEvent\r\nUserEvent: DaduzoUpdate\r\nHeader1: fila\r\n\r\n");
    ASSERT_TRUE(HandledUntil("#### Atualizacao Imediata da Fila####", 1));
    EXPECT_EQ(RequestsFor("cxGetPendencia.php"), 1u);

    dm.TimerFila().start();
    loop.advance(milliseconds(5000));
    EXPECT_EQ(RequestsFor("cxGetPendencia.php"), 2u);
    EXPECT_EQ(RequestsFor("cxGetAtendInfo.php"), 0u);
}

// A hundred update events for the extension and as many for the queues, in one
// burst, while the first answers are slow in coming: one request of each kind
// at once and one more after its answer, which shows the server's last state.
TEST_F(AmiEventsWireTest, AnUpdateBurstCostsAtMostTwoRequestsOfEachKind) {
    for (const char* script : {"cxGetAtendInfo.php", "cxGetPendencia.php"})
        http.Forget(Path(script));
    std::atomic<int> asked[2] = {0, 0};
    http.SetHandler([&](const testing::RecordedRequest& r) {
        const bool status = r.path == Path("cxGetAtendInfo.php");
        const int n = ++asked[status ? 0 : 1];
        if (n == 1) {
            // Slow: the whole burst arrives while the first answer drips.
            return HttpReply::Drip(status ? "bina!1111!vendas\r\n" : "vendas(1)",
                                   milliseconds(100));
        }
        return HttpReply::Ok(status ? "bina!2222!vendas\r\n" : "vendas(2)");
    });
    std::string burst;
    for (int i = 0; i < 100; ++i) {
        burst += "Event: UserEvent\r\nUserEvent: DaduzoUpdate\r\nHeader1: 2001\r\n\r\n";
        burst += "Event: UserEvent\r\nUserEvent: DaduzoUpdate\r\nHeader1: fila\r\n\r\n";
    }
    ami.Send(burst);
    ASSERT_TRUE(HandledUntil("#### Atualizacao Imediata da Fila####", 100));
    EXPECT_EQ(Markers("#### Atualizacao Imediata ####"), 100u);
    ASSERT_TRUE(loop.wait_until(
        [&] { return view.Get("LNumero") == "2222" && view.Get("LFila") == "Filas: vendas(2)"; },
        std::chrono::seconds(10)));
    loop.advance(milliseconds(1000));  // nothing more comes
    EXPECT_EQ(RequestsFor("cxGetAtendInfo.php"), 2u);
    EXPECT_EQ(RequestsFor("cxGetPendencia.php"), 2u);
}

}  // namespace
}  // namespace daduzo
