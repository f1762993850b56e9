// The telephony core fed with the real Asterisk's events of an agent's day:
// what it announces to the desks, what it writes to the history, and how it
// reads the state again after a reconnection.
#include "server/telephony_core.h"

#include <gtest/gtest.h>

#include "core_harness.h"

namespace daduzo::testing {
namespace {

using server::PeriodRecord;
using Strings = std::vector<std::string>;

TEST(TelephonyCore, AnnouncesEachChangeTheDeskShowsAndNothingElse) {
    CoreHarness h;
    h.core().LinkUp();
    h.AnswerReload("start");
    EXPECT_TRUE(h.core().Loaded());
    EXPECT_EQ(h.waiting, (std::map<std::string, int>{{"suporte", 0}, {"vendas", 0}}));
    h.Take();
    const struct {
        const char* step;
        Strings updates;
    } day[] = {
        {"logged in", {"2001"}},
        {"ringing", {"2001", "fila"}},
        {"answered", {"2001", "fila"}},
        {"on hold", {"2001"}},
        {"off hold", {"2001"}},
        {"consulting 2002", {"2001"}},
        {"consultation ended", {"2001"}},
        {"consulting 2003", {"2001"}},
        {"transferred", {"2001"}},
        {"paused", {"2001"}},
        {"caller waits", {"fila"}},
        {"unpaused, ringing", {"2001"}},
        {"second call answered", {"2001", "fila"}},
        {"agent hung up", {"2001"}},
        {"placing", {"2001"}},
        // The agent's side of an own call shows it from the start.
        {"placed call connected", {}},
        {"callee hung up", {"2001"}},
        {"logged off", {"2001"}},
    };
    for (const auto& step : day) {
        SCOPED_TRACE(step.step);
        h.Feed(step.step);
        // The waiting callers are told once they have been quiet a moment.
        h.clock().advance(std::chrono::milliseconds(200));
        h.core().Tick();
        EXPECT_EQ(CoreHarness::Updates(h.Take()), step.updates);
    }
    EXPECT_FALSE(h.published.at("2001").logged_in);
}

TEST(TelephonyCore, ACallerAnsweredAtOnceIsNoNewsForTheWaitingLine) {
    CoreHarness h;
    h.LoadAt("logged in");
    h.Feed("ringing");
    h.Feed("answered");
    h.clock().advance(std::chrono::milliseconds(200));
    h.core().Tick();
    EXPECT_EQ(CoreHarness::Updates(h.Take()), (Strings{"2001", "2001"}));
    EXPECT_EQ(h.waiting.at("suporte"), 0);
}

TEST(TelephonyCore, PublishesBeforeAnnouncing) {
    CoreHarness h;
    h.LoadAt("answered");
    const auto& v = h.published.at("2001");
    ASSERT_TRUE(v.call);
    EXPECT_EQ(v.call->numero, "11987654321");
    EXPECT_FALSE(v.call->ringing);
    EXPECT_EQ(h.waiting.at("suporte"), 0);
}

TEST(TelephonyCore, WritesTheDaysCallsAndPeriods) {
    CoreHarness h;
    h.LoadAt("logged off");
    const auto calls = h.directory().Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].numero, "11987654321");
    EXPECT_EQ(calls[0].fila, "suporte");
    EXPECT_EQ(calls[0].dac, "40040001");
    EXPECT_EQ(calls[1].numero, "21912345678");
    EXPECT_EQ(calls[1].fila, "vendas");
    EXPECT_EQ(calls[2].numero, "11955554444");
    EXPECT_EQ(calls[2].fila, "");
    for (const auto& c : calls) {
        EXPECT_EQ(c.ramal, "2001");
        EXPECT_EQ(c.agente, "1001");
        EXPECT_GT(c.started, 0);
        EXPECT_GE(c.seconds, 0);
    }
    const auto periods = h.directory().Periods();
    ASSERT_EQ(periods.size(), 2u);
    EXPECT_EQ(periods[0].kind, PeriodRecord::Kind::kLogin);
    EXPECT_EQ(periods[0].ramal, "2001");
    EXPECT_EQ(periods[1].kind, PeriodRecord::Kind::kPause);
    EXPECT_EQ(periods[1].reason, "Almoço");
    for (const auto& p : periods) {
        EXPECT_EQ(p.agente, "1001");
        EXPECT_GT(p.ended, p.started);
    }
    EXPECT_TRUE(h.directory().OpenPeriods().empty());
}

TEST(TelephonyCore, EventsDuringAReloadAreAppliedOnTopOfIt) {
    CoreHarness h;
    h.core().LinkUp();
    // The agent logs in while the lists (taken before) are on their way.
    for (const auto& m : h.Section("events", "logged in").messages) h.core().Message(m);
    h.AnswerReload("start");
    h.RunPosted();
    EXPECT_TRUE(h.published.at("2001").logged_in);
    EXPECT_EQ(CoreHarness::Updates(h.Take()), Strings{"2001"});
    ASSERT_EQ(h.directory().OpenPeriods().size(), 1u);
}

TEST(TelephonyCore, AReloadMatchesTheOpenPeriodsWithAsterisk) {
    CoreHarness h;
    // Left open by a server that stopped: a pause Asterisk no longer shows
    // ends; the login it still shows stays open.
    h.directory().BeginPeriod({PeriodRecord::Kind::kLogin, "1001", "2001", "", 1797169000, 0});
    h.directory().BeginPeriod({PeriodRecord::Kind::kPause, "1001", "", "Café", 1797169100, 0});
    h.core().LinkUp();
    h.AnswerReload("answered", "13:00:00");
    const auto open = h.directory().OpenPeriods();
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].kind, PeriodRecord::Kind::kLogin);
    EXPECT_EQ(open[0].started, 1797169000);
    // The call the lists show, with the mode the login channel says.
    const auto& v = h.published.at("2001");
    ASSERT_TRUE(v.call);
    EXPECT_EQ(v.call->consulta, "");
    EXPECT_FALSE(v.automatic);
}

TEST(TelephonyCore, AgentsLoggedOffByAnAsteriskRestartAreCalledBackIn) {
    CoreHarness h;
    h.LoadAt("paused");
    // "core restart now": every channel hangs up, then Shutdown.
    h.Feed("logged off");
    h.core().LinkDown();
    h.Take();
    h.core().LinkUp();
    h.AnswerReload("start", "23:00:00");
    h.AnswerAll();
    EXPECT_EQ(CoreHarness::Names(h.Take()),
              (Strings{"Originate Channel: Local/2001@telefones Context: daduzo-login Exten: "
                       "*91001 Priority: 1 CallerID: \"Daduzo\" <2001> Timeout: 30000 Async: "
                       "true Variable: AGENTACKCALL=yes Variable: DADUZO_ATENDE=auto",
                       "QueueAdd Queue: suporte Interface: Local/1001@agentes/n MemberName: Ana "
                       "Souza StateInterface: Agent:1001 Paused: false",
                       "QueueAdd Queue: vendas Interface: Local/1001@agentes/n MemberName: Ana "
                       "Souza StateInterface: Agent:1001 Paused: false",
                       "QueuePause Interface: Local/1001@agentes/n Paused: true Reason: Almoço"}));
}

TEST(TelephonyCore, AnAgentWhoLoggedOffWhileAsteriskRanLeavesTheQueues) {
    CoreHarness h;
    h.LoadAt("paused");
    h.core().LinkDown();
    h.Take();
    h.core().LinkUp();
    // Asterisk up since before the login: the agent hung up meanwhile, and
    // its members were left behind.
    h.AnswerReload("logged in", "13:00:00",
                   [](const server::AmiMessage& item, const std::string& header,
                      const std::string& value) -> std::optional<std::string> {
                       if (item.Event() != "Agents") return value;
                       if (header == "Status") return "AGENT_LOGGEDOFF";
                       if (header == "Channel") return std::nullopt;
                       return value;
                   });
    h.AnswerAll();
    EXPECT_EQ(CoreHarness::Names(h.Take()),
              (Strings{"QueueRemove Queue: suporte Interface: Local/1001@agentes/n",
                       "QueueRemove Queue: vendas Interface: Local/1001@agentes/n"}));
    EXPECT_TRUE(h.directory().OpenPeriods().empty());
}

}  // namespace
}  // namespace daduzo::testing
