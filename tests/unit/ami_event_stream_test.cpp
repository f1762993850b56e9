/*
 * Tests HandleAmiBlock, which feeds raw bytes to AmiFramer. The framer ends a message at a blank
 * CRLF line and keeps an unfinished tail for the next block. Each whole message is logged as one
 * "AMI <=" entry, with its lines joined by "|_|#". AmiRules then matches the message against the
 * agent in state. A rule either calls the status service and then adds a marker, or requests a
 * refresh and adds a marker. The counting service records each call so the tests can check the
 * order.
 */
#include "ami/ami_event_stream.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/counting_status_service.h"
#include "support/manual_event_loop.h"

namespace daduzo {
namespace {

using Lines = std::vector<std::string>;

class AmiEventStreamTest : public ::testing::Test {
  protected:
    AmiEventStreamTest() {
        state.Ramal = "12";
        state.CodAgente = "7001";
        state.Canal = "SIP/12";
        state.ModoLog = true;
    }

    // One call per block; a message may span several calls, since framer keeps what is unfinished.
    void Receive(std::string_view block) { HandleAmiBlock(framer, rules, targets, block); }

    AgentState state;
    ManualClock clock;
    ActivityLog log{state, clock};
    testing::CountingStatusService service;
    AmiFramer framer;
    AmiRules rules;
    AmiEventTargets targets{state, log, clock, &service};
};

TEST_F(AmiEventStreamTest, EveryMessageIsLoggedAndExaminedInOrder) {
    // The trailing "Event: Dial" has no blank line after it, so it is neither logged nor examined.
    // A Header1 equal to Ramal asks GetAtendInfo for that extension; "fila" asks GetPendencia.
    Receive(
        "Event: UserEvent\r\nUserEvent: DaduzoUpdate\r\nHeader1: 12\r\n\r\n"
        "Event: UserEvent\r\nUserEvent: DaduzoUpdate\r\nHeader1: fila\r\n\r\nEvent: Dial");
    EXPECT_EQ(service.calls, (Lines{"GetAtendInfo(12)", "GetPendencia"}));
    ASSERT_EQ(log.Memo1().size(), 4u);
    EXPECT_EQ(log.Memo1()[0], "AMI <= Event: UserEvent|_|#UserEvent: DaduzoUpdate|_|#Header1: 12");
    EXPECT_EQ(log.Memo1()[2],
              "AMI <= Event: UserEvent|_|#UserEvent: DaduzoUpdate|_|#Header1: fila");
    EXPECT_EQ(log.Memo2(),
              (Lines{"#### Atualizacao Imediata ####", "#### Atualizacao Imediata da Fila####"}));
}

TEST_F(AmiEventStreamTest, ImmediateQueriesRunBeforeTheirMarker) {
    std::vector<std::size_t> markers_at_call;
    // Records how many markers exist at each service call; 0 shows the call comes before its
    // marker.
    service.on_call = [&](const std::string&) { markers_at_call.push_back(log.Memo2().size()); };
    Receive("UserEvent: DaduzoUpdate\r\nHeader1: 12\r\n\r\n");
    EXPECT_EQ(markers_at_call, std::vector<std::size_t>{0});
    EXPECT_EQ(log.Memo2().size(), 1u);
    EXPECT_FALSE(state.AtualizaPendente);
}

TEST_F(AmiEventStreamTest, AgentEventRequestsARefreshAtTheCurrentTime) {
    clock.advance(std::chrono::milliseconds(1234));
    // CallerIDNum equal to Ramal requests a refresh stamped with the current clock, without
    // calling the service.
    Receive("Event: NewConnectedLine\r\nCallerIDNum: 12\r\n\r\n");
    EXPECT_TRUE(state.AtualizaPendente);
    EXPECT_EQ(state.AtualizaHora, clock.now());
    EXPECT_EQ(log.Memo2(), Lines{"#### Ativa Timer ####"});
    EXPECT_TRUE(service.calls.empty());
}

TEST_F(AmiEventStreamTest, LogModeOffLeavesNoLineOrMarker) {
    // Log mode off silences only the log; the rules still request a refresh and call the service.
    state.ModoLog = false;
    Receive(
        "Event: ExtensionStatus\r\nExten: 12\r\n\r\nUserEvent: DaduzoUpdate\r\nHeader1: "
        "12\r\n\r\n");
    EXPECT_TRUE(state.AtualizaPendente);
    EXPECT_EQ(service.calls, Lines{"GetAtendInfo(12)"});
    EXPECT_TRUE(log.Memo1().empty());
    EXPECT_TRUE(log.Memo2().empty());
}

TEST_F(AmiEventStreamTest, ReceivedBytesAreLoggedAsLatin1Characters) {
    // Received bytes are taken as Latin-1, so 0xE3 is logged as the UTF-8 pair C3 A3.
    Receive("CallerIDName: Jo\xE3o\r\n\r\n");
    ASSERT_FALSE(log.Memo1().empty());
    EXPECT_EQ(log.Memo1()[0], "AMI <= CallerIDName: Jo\xC3\xA3o");
}

TEST_F(AmiEventStreamTest, FailingQueryIsSwallowedAndTheNextMessageHandled) {
    // The thrown error is swallowed: the failed rule adds no marker, and the next message is still
    // handled. Both messages are still logged as two lines each.
    service.on_call = [](const std::string& call) {
        if (call == "GetAtendInfo(12)") throw std::runtime_error("web service down");
    };
    EXPECT_NO_THROW(
        Receive("UserEvent: DaduzoUpdate\r\nHeader1: 12\r\n\r\n"
                "UserEvent: DaduzoUpdate\r\nHeader1: fila\r\n\r\n"));
    EXPECT_EQ(service.calls, (Lines{"GetAtendInfo(12)", "GetPendencia"}));
    // The failed rule stops before its marker; nothing else is logged for it.
    EXPECT_EQ(log.Memo2(), Lines{"#### Atualizacao Imediata da Fila####"});
    EXPECT_EQ(log.Memo1().size(), 4u);
}

TEST_F(AmiEventStreamTest, WithoutAServiceImmediateRulesDoNothing) {
    // With no service, immediate rules neither call anything nor add a marker.
    targets.service = nullptr;
    EXPECT_NO_THROW(Receive("UserEvent: DaduzoUpdate\r\nHeader1: 12\r\n\r\n"));
    EXPECT_TRUE(log.Memo2().empty());
}

TEST_F(AmiEventStreamTest, EndlessMessageIsDroppedWithOneLogLine) {
    const std::string chunk(64 * 1024, 'x');
    Receive("Event: Start\r\n");
    // 80 chunks of 64 KiB make 5 MiB without an end. Only one "AMI:" line reports the drop, and
    // the framer keeps little pending afterwards.
    for (int i = 0; i < 80; ++i) Receive(chunk);  // 5 MiB, never ended
    Receive("\r\n\r\nEvent: NewConnectedLine\r\nCallerIDNum: 12\r\n\r\n");

    Lines dropped;
    for (const std::string& line : log.Memo1()) {
        if (line.rfind("AMI:", 0) == 0) dropped.push_back(line);
    }
    EXPECT_EQ(dropped, Lines{"AMI: Mensagem descartada: o servidor enviou mais de 4 MB sem "
                             "terminar a mensagem."});
    // The message after the dropped text arrives whole and acts.
    EXPECT_EQ(log.Memo1().back().substr(13), "=> Event: NewConnectedLine|_|#CallerIDNum: 12");
    EXPECT_TRUE(state.AtualizaPendente);
    EXPECT_LT(framer.Pending().size(), 16u);
}

}  // namespace
}  // namespace daduzo
