// The telephony state fed with what the real Asterisk 23.4.1 said during an
// agent's day (captured with the server's AMI user, tests/data/telephony):
// each step's picture of the extension from the events, and the same picture
// from the status lists read right after the step, as after a reconnection.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "ami_transcript.h"
#include "server/telephony_state.h"

namespace daduzo::testing {
namespace {

using server::CallView;
using server::ExtensionView;
using server::TelephonyState;

// kRamal is the extension whose picture is checked; kLogin is the interface keyed in
// lists.answering for the reload.
constexpr char kRamal[] = "2001";
constexpr char kLogin[] = "Local/2001@telefones-00000000;1";

// The expected picture after one transcript step; `name` must equal the step of the matching
// "events" section, in the same order. Only the queues listed in `waiting` have their counts
// checked.
struct Step {
    const char* name;
    bool logged_in;
    const char* pause;  // the reason, null when not paused
    std::optional<CallView> call;
    std::map<std::string, int> waiting;
};

// Leaves `started` unset; ExpectStep copies it from the actual call before comparing.
CallView Call(const char* numero, const char* fila, const char* dac, bool ringing,
              const char* consulta = "", bool placed = false) {
    CallView c;
    c.numero = numero;
    c.fila = fila;
    c.dac = dac;
    c.ringing = ringing;
    c.consulta = consulta;
    c.placed = placed;
    return c;
}

const CallView kFirst = Call("11987654321", "suporte", "40040001", false);
const CallView kSecond = Call("21912345678", "vendas", "40040002", false);
const CallView kPlaced = Call("11955554444", "", "", false, "", true);

// Copies that change one field, so steps can reuse kFirst and kSecond.
CallView With(CallView c, const char* consulta) {
    c.consulta = consulta;
    return c;
}

CallView Ringing(CallView c) {
    c.ringing = true;
    return c;
}

// One entry per "events" section of the transcript, in file order.
const std::vector<Step> kDay = {
    {"start", false, nullptr, std::nullopt, {{"suporte", 0}, {"vendas", 0}}},
    {"logged in", true, nullptr, std::nullopt, {}},
    {"ringing", true, nullptr, Ringing(kFirst), {{"suporte", 1}}},
    {"answered", true, nullptr, kFirst, {{"suporte", 0}}},
    {"on hold", true, nullptr, With(kFirst, "9997"), {}},
    {"off hold", true, nullptr, kFirst, {}},
    {"consulting 2002", true, nullptr, With(kFirst, "2002"), {}},
    {"consultation ended", true, nullptr, kFirst, {}},
    {"consulting 2003", true, nullptr, With(kFirst, "2003"), {}},
    {"transferred", true, nullptr, std::nullopt, {}},
    {"paused", true, "Almoço", std::nullopt, {}},
    {"caller waits", true, "Almoço", std::nullopt, {{"vendas", 1}}},
    {"unpaused, ringing", true, nullptr, Ringing(kSecond), {}},
    {"second call answered", true, nullptr, kSecond, {{"vendas", 0}}},
    {"agent hung up", true, nullptr, std::nullopt, {}},
    {"placing", true, nullptr, kPlaced, {}},
    {"placed call connected", true, nullptr, kPlaced, {}},
    {"callee hung up", true, nullptr, std::nullopt, {}},
    {"logged off", false, nullptr, std::nullopt, {}},
};

// The picture without its instants, which events and lists take differently.
ExtensionView Timeless(ExtensionView v) {
    // Instants become 0 or 1, so only whether they are set is compared: a paused_since of 1007
    // becomes 1, and 0 stays 0.
    v.paused_since = v.paused_since > 0;
    if (v.call) v.call->started = v.call->started > 0;
    return v;
}

// The agent is expected as "1001" at every step but the start, and queues only while logged in.
// The call's start instant is copied from the actual one, and it must be nonzero exactly when the
// call is not ringing.
void ExpectStep(const Step& step, const ExtensionView& v) {
    EXPECT_EQ(v.logged_in, step.logged_in);
    if (step.name != std::string("start")) {
        EXPECT_EQ(v.agente, "1001");
    }
    EXPECT_EQ(v.paused, step.pause != nullptr);
    EXPECT_EQ(v.pause_reason, step.pause ? step.pause : "");
    EXPECT_EQ(v.paused_since > 0, step.pause != nullptr);
    if (step.logged_in) {
        EXPECT_EQ(v.queues, (std::vector<std::string>{"suporte", "vendas"}));
    }
    ASSERT_EQ(v.call.has_value(), step.call.has_value());
    if (!v.call) return;
    CallView expected = *step.call;
    expected.started = v.call->started;
    EXPECT_EQ(*v.call, expected);
    EXPECT_EQ(v.call->started > 0, !v.call->ringing);
}

class AgentDayReplay : public ::testing::Test {
  protected:
    // Sections come in file order, events and status lists interleaved.
    AgentDayReplay() : sections_(ReadTranscript(DADUZO_TELEPHONY_DATA "/agent_day.ami")) {}

    const std::vector<TranscriptSection> sections_;
};

TEST_F(AgentDayReplay, EventsGiveEachStepsPicture) {
    TelephonyState state(server::PhoneTemplate("Local/{ramal}@telefones"));
    // Each message gets the next instant, from 1001 on, so every event has a distinct and rising
    // time.
    std::int64_t now = 1000;
    std::size_t step = 0;
    for (const auto& section : sections_) {
        // Only event sections drive this test; status-list sections are skipped.
        if (section.kind != "events") continue;
        ASSERT_LT(step, kDay.size());
        SCOPED_TRACE(section.step);
        ASSERT_EQ(section.step, kDay[step].name);
        for (const auto& m : section.messages) state.Apply(m, ++now);
        ExpectStep(kDay[step], state.Picture(kRamal).view);
        for (const auto& [queue, count] : kDay[step].waiting) {
            // A queue absent from Waiting() counts as 0 waiting.
            EXPECT_EQ(state.Waiting().count(queue) ? state.Waiting().at(queue) : 0, count) << queue;
        }
        ++step;
    }
    // Every step of kDay must have had its section.
    EXPECT_EQ(step, kDay.size());
}

TEST_F(AgentDayReplay, StatusListsGiveTheSamePictureAsTheEvents) {
    TelephonyState live(server::PhoneTemplate("Local/{ramal}@telefones"));
    std::int64_t now = 1000;
    for (const auto& section : sections_) {
        SCOPED_TRACE(section.kind + " " + section.step);
        // Events advance the live state; every other section is rebuilt into a fresh state and
        // compared against it.
        if (section.kind == "events") {
            for (const auto& m : section.messages) live.Apply(m, ++now);
            continue;
        }
        server::StatusLists lists;
        // Messages are sorted by event name; every Queue* event except QueueStatusComplete goes
        // into the queue list.
        for (const auto& m : section.messages) {
            const std::string& e = m.Event();
            if (e == "Agents") lists.agents.push_back(m);
            if (e.starts_with("Queue") && e != "QueueStatusComplete") lists.queues.push_back(m);
            if (e == "CoreShowChannel") lists.channels.push_back(m);
            if (e == "BridgeListItem") lists.bridges.push_back(m);
        }
        // The answering mode is not in the transcript, so it is set to manual here, which is why
        // `automatic` is expected false.
        lists.answering[kLogin] = "manual";
        TelephonyState reloaded(server::PhoneTemplate("Local/{ramal}@telefones"));
        reloaded.Load(lists, now);
        ExtensionView expected = Timeless(live.Picture(kRamal).view);
        expected.automatic = false;
        // Who was last at an extension nobody is logged in at is the
        // server's memory, not Asterisk's.
        if (!expected.logged_in) expected = {};
        EXPECT_EQ(Timeless(reloaded.Picture(kRamal).view), expected);
        // Each queue the live state knows must exist after the reload; at() throws when it is
        // missing.
        for (const auto& [queue, count] : live.Waiting()) {
            EXPECT_EQ(reloaded.Waiting().at(queue), count) << queue;
        }
    }
}

}  // namespace
}  // namespace daduzo::testing
