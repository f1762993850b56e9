/*
 * Tests the text body in which the bridge reports its AMI link state, and how a desk reads it
 * back. BridgeStatusBody writes one "Name: value" line per field, each ended by CR LF.
 * ParseBridgeStatus takes the body and a run name and returns no value when the Ami state is
 * missing or unknown. Otherwise it fills the status, using 2000 ms for a period that is absent,
 * unreadable or too short.
 */
#include "ami/bridge_status.h"

#include <gtest/gtest.h>

namespace daduzo {
namespace {

using std::chrono::milliseconds;

TEST(BridgeStatus, TheBodyReadsBackAsWritten) {
    BridgeStatus s;
    s.ami = BridgeStatus::Ami::kRefused;
    s.reason = "Authentication failed";
    s.asterisk = "127.0.0.1:5038";
    s.since_ms = 1765620000123;
    s.period = milliseconds(2000);
    // The fields come out in a fixed order, with Reason last, as the expected text shows.
    const std::string body = BridgeStatusBody(s);
    EXPECT_EQ(body,
              "Ami: refused\r\nSince: 1765620000123\r\nPeriod: 2000\r\n"
              "Asterisk: 127.0.0.1:5038\r\nReason: Authentication failed\r\n");
    // The run name is not part of the body; it is taken from the second argument.
    const auto read = ParseBridgeStatus(body, "run-1");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->ami, s.ami);
    EXPECT_EQ(read->reason, s.reason);
    EXPECT_EQ(read->asterisk, s.asterisk);
    EXPECT_EQ(read->since_ms, s.since_ms);
    EXPECT_EQ(read->period, s.period);
    EXPECT_EQ(read->run, "run-1");
}

TEST(BridgeStatus, AReasonStaysOneLine) {
    BridgeStatus s;
    s.ami = BridgeStatus::Ami::kDown;
    s.reason = "first\r\nAmi: up";
    // A CR LF in the reason is written as two spaces, so the text after it cannot pass for an Ami
    // line of its own.
    const auto read = ParseBridgeStatus(BridgeStatusBody(s), "r");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->ami, BridgeStatus::Ami::kDown);
    EXPECT_EQ(read->reason, "first  Ami: up");
}

TEST(BridgeStatus, WhatADeskCannotReadIsNoStatusOrTheDefault) {
    struct Case {
        const char* name;
        const char* body;
        bool read;
        BridgeStatus::Ami ami;
        milliseconds period;
    } cases[] = {
        {"empty", "", false, {}, {}},
        {"an unknown state", "Ami: sleeping\r\n", false, {}, {}},
        {"every state known", "Ami: stopped\nPeriod: 5000\n", true, BridgeStatus::Ami::kStopped,
         milliseconds(5000)},
        {"lines of a later bridge skipped", "Ami: up\r\nColour: blue\r\n", true,
         BridgeStatus::Ami::kUp, milliseconds(2000)},
        {"a period too short", "Ami: up\r\nPeriod: 5\r\n", true, BridgeStatus::Ami::kUp,
         milliseconds(2000)},
        {"a period that is no number", "Ami: down\r\nPeriod: soon\r\n", true,
         BridgeStatus::Ami::kDown, milliseconds(2000)},
    };
    // LF-only line ends are accepted and unknown names are skipped; a body with no Period line
    // also gets 2000 ms, as the later-bridge case shows.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = ParseBridgeStatus(c.body, "r");
        ASSERT_EQ(read.has_value(), c.read);
        if (!read) continue;
        EXPECT_EQ(read->ami, c.ami);
        EXPECT_EQ(read->period, c.period);
    }
}

}  // namespace
}  // namespace daduzo
