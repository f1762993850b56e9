/*
 * Checks that AmiMessage reads header values the same way whether it is built from raw text or
 * from the reference's marked form. The cases cover header names in a different letter case, the
 * first of two repeated headers, empty values, colons inside a value, a line ended by LF alone,
 * lines without a colon, a missing header (which reads as "") and UTF-8 kept as it is. A second
 * test looks up channel variables by whole name on either channel and checks Has ignoring case.
 */
#include "server/ami_message.h"

#include <gtest/gtest.h>

#include "support/ami_reference.h"

namespace daduzo::server {
namespace {

// Each case gives a raw message, a header to look up and the value expected, including "" where
// the header is empty or absent.
TEST(AmiMessage, ReadsHeadersAsAsteriskWritesThem) {
    struct Case {
        const char* name;
        const char* text;
        const char* header;
        const char* value;
    } cases[] = {
        {"plain", "Event: AgentLogin\r\nAgent: 1001", "Agent", "1001"},
        {"name in another letter case", "Event: Hangup\r\nCHANNEL: PJSIP/2001-1", "Channel",
         "PJSIP/2001-1"},
        {"the first of two", "Variable: a=1\r\nVariable: b=2", "variable", "a=1"},
        {"empty value", "Event: QueueMember\r\nPausedReason: \r\nPaused: 0", "PausedReason", ""},
        {"colon inside the value", "Event: X\r\nApplicationData: a:b,c", "ApplicationData",
         "a:b,c"},
        // The Agents list ends one line with LF alone.
        {"line ended by LF alone", "Event: Agents\r\nCallStarted: 1797168443\nLoggedInTime: 17",
         "LoggedInTime", "17"},
        {"the value before it", "Event: Agents\r\nCallStarted: 1797168443\nLoggedInTime: 17",
         "CallStarted", "1797168443"},
        {"a line without a colon is skipped", "Asterisk Call Manager/12.0.0\r\nResponse: Success",
         "Response", "Success"},
        {"missing header", "Event: X", "Channel", ""},
        {"UTF-8 kept", "Event: QueueMemberPause\r\nPausedReason: Almoço", "PausedReason", "Almoço"},
    };
    // Each case runs through both parsers, so the marked and the raw path must agree on every
    // case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AmiMessage::FromMarked(testing::ReferenceMarked(c.text)).Get(c.header), c.value);
        EXPECT_EQ(AmiMessage::FromText(c.text).Get(c.header), c.value);
    }
}

// ChanVariable lines hold NAME=value pairs; the "Dest" prefix selects the DestChanVariable lines
// instead.
TEST(AmiMessage, FindsChannelVariablesOfEitherChannel) {
    const AmiMessage m = AmiMessage::FromText(
        "Event: AgentCalled\r\nChannel: Local/1198@clientes-1;1\r\n"
        "ChanVariable: DADUZO_DNIS=40040001\r\nChanVariable: OTHER=x\r\n"
        "DestChannel: Local/1001@agentes-2;1\r\nDestChanVariable: DADUZO_DNIS=40040002");
    EXPECT_EQ(m.Variable("DADUZO_DNIS"), "40040001");
    EXPECT_EQ(m.Variable("DADUZO_DNIS", "Dest"), "40040002");
    EXPECT_EQ(m.Variable("OTHER"), "x");
    // "DADUZO" is a prefix of "DADUZO_DNIS" but must not match it.
    EXPECT_EQ(m.Variable("DADUZO"), "");  // whole names only
    EXPECT_TRUE(m.Has("destchannel"));
    EXPECT_FALSE(m.Has("Queue"));
}

}  // namespace
}  // namespace daduzo::server
