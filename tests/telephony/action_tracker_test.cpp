/*
 * Unit tests for the server's ActionTracker, which sends AMI actions under an ActionID of its own
 * and routes the messages that answer them back to the caller. The fixture gives the tracker a
 * send function that records each action's lines and fails while link_up_ is false, and a
 * ManualClock, so deadlines pass only when a test advances it. Every callback reply lands in
 * replies_. Take parses one message from text and reports whether the tracker claimed it.
 */
#include "server/action_tracker.h"

#include <gtest/gtest.h>

#include "support/manual_event_loop.h"

namespace daduzo::server {
namespace {

using std::chrono::milliseconds;

class Tracker : public ::testing::Test {
  protected:
    // The send function returns false while link_up_ is false; the tests expect a failed reply
    // then and nothing in sent_.
    Tracker()
        : tracker_(
              [this](const std::vector<std::string>& lines) {
                  if (!link_up_) return false;
                  sent_.push_back(lines);
                  return true;
              },
              clock_) {}

    // Every action gets the same 3000 ms deadline; `list` marks actions whose answer is a stream
    // of events.
    std::string Send(AmiAction action, bool list = false) {
        return tracker_.Send(
            std::move(action), [this](ActionReply r) { replies_.push_back(std::move(r)); }, list,
            milliseconds(3000));
    }
    bool Take(const std::string& text) { return tracker_.Take(AmiMessage::FromText(text)); }

    ManualClock clock_;
    bool link_up_ = true;
    std::vector<std::vector<std::string>> sent_;
    std::vector<ActionReply> replies_;
    ActionTracker tracker_;
};

TEST_F(Tracker, SendsTheActionWithAnIdOfItsOwnAndMatchesTheResponse) {
    const std::string id = Send(
        AmiAction{"QueuePause", {}}.With("Interface", "Local/1001@agentes").With("Paused", "true"));
    ASSERT_EQ(sent_.size(), 1u);
    // The lines end with an empty string, the blank line that ends an AMI action, and ActionID
    // comes right after Action.
    EXPECT_EQ(sent_[0],
              (std::vector<std::string>{"Action: QueuePause", "ActionID: " + id,
                                        "Interface: Local/1001@agentes", "Paused: true", ""}));
    EXPECT_FALSE(Take("Response: Success\r\nActionID: someone-else"));
    // A response without any ActionID is not claimed.
    EXPECT_FALSE(Take("Response: Success\r\nPing: Pong"));  // the link's own ping
    EXPECT_TRUE(replies_.empty());
    EXPECT_TRUE(Take("Response: Error\r\nActionID: " + id + "\r\nMessage: Interface not found"));
    ASSERT_EQ(replies_.size(), 1u);
    EXPECT_FALSE(replies_[0].ok());
    EXPECT_EQ(replies_[0].Message(), "Interface not found");
    EXPECT_EQ(tracker_.InFlight(), 0u);
}

TEST_F(Tracker, CollectsAListUpToItsCompleteEvent) {
    const std::string id = Send({"Agents", {}}, true);
    // For a list, the response is claimed but ends nothing; each event with the id becomes an item
    // until the Complete event delivers one reply holding them all.
    EXPECT_TRUE(Take("Response: Success\r\nActionID: " + id + "\r\nEventList: start"));
    // An event of the stream in between is not the list's.
    EXPECT_FALSE(Take("Event: Newchannel\r\nChannel: PJSIP/2001-1"));
    EXPECT_TRUE(Take("Event: Agents\r\nAgent: 1001\r\nActionID: " + id));
    EXPECT_TRUE(Take("Event: Agents\r\nAgent: 1002\r\nActionID: " + id));
    EXPECT_TRUE(replies_.empty());
    EXPECT_TRUE(Take("Event: AgentsComplete\r\nActionID: " + id + "\r\nEventList: Complete"));
    ASSERT_EQ(replies_.size(), 1u);
    EXPECT_TRUE(replies_[0].ok());
    ASSERT_EQ(replies_[0].items.size(), 2u);
    EXPECT_EQ(replies_[0].items[1].Get("Agent"), "1002");
}

TEST_F(Tracker, AListRefusedEndsAtItsResponse) {
    const std::string id = Send({"QueueStatus", {}}, true);
    EXPECT_TRUE(Take("Response: Error\r\nActionID: " + id + "\r\nMessage: Permission denied"));
    ASSERT_EQ(replies_.size(), 1u);
    EXPECT_FALSE(replies_[0].ok());
}

// A plain action ends at its response, so a later event carrying the same id is left to the event
// stream.
TEST_F(Tracker, AnEventCarryingTheIdAfterTheResponseIsAnEvent) {
    const std::string id = Send({"Originate", {}});
    EXPECT_TRUE(Take("Response: Success\r\nActionID: " + id));
    EXPECT_FALSE(Take("Event: OriginateResponse\r\nActionID: " + id + "\r\nResponse: Failure"));
}

TEST_F(Tracker, UnansweredActionsEndAtTheirDeadlineOrWithTheLink) {
    Send({"Ping", {}});
    // 2999 ms is short of the deadline; one more ms reaches 3000, and the next Tick ends the
    // action unanswered.
    clock_.advance(milliseconds(2999));
    tracker_.Tick();
    EXPECT_TRUE(replies_.empty());
    clock_.advance(milliseconds(1));
    tracker_.Tick();
    ASSERT_EQ(replies_.size(), 1u);
    EXPECT_FALSE(replies_[0].answered);
    EXPECT_EQ(replies_[0].Message(), "o Asterisk não respondeu");

    Send({"Agents", {}}, true);
    Send({"Ping", {}});
    // Losing the link ends both pending actions, one reply each: 1 earlier plus 2 gives 3.
    tracker_.LinkLost();
    EXPECT_EQ(replies_.size(), 3u);
    EXPECT_EQ(tracker_.InFlight(), 0u);
}

TEST_F(Tracker, RefusesWithoutSendingWhenDownOrWhenAValueWouldAddAHeader) {
    link_up_ = false;
    Send({"Ping", {}});
    link_up_ = true;
    // A CR or LF inside a value would start a new header line, so each is refused unsent; with the
    // Ping refused while down, that makes 4 replies.
    for (const char* value : {"x\r\nAction: Hangup", "x\nChannel: y", "x\r"}) {
        Send(AmiAction{"QueuePause", {}}.With("Reason", value));
    }
    EXPECT_TRUE(sent_.empty());
    ASSERT_EQ(replies_.size(), 4u);
    for (const auto& r : replies_) EXPECT_FALSE(r.ok());
    // replies_[1] is the first refused value.
    EXPECT_EQ(replies_[1].response.Get("Message"), "valor inválido na ação");
}

}  // namespace
}  // namespace daduzo::server
