// Where the agent's login channel is, against where the call's leg is: the
// picture's rules, each on a small set of channels.
#include "server/extension_view.h"

#include <gtest/gtest.h>

namespace daduzo::server {
namespace {

// The agent's login channel; every case starts with it in the holding bridge "hold".
constexpr char kLogin[] = "PJSIP/2001-00000001";
// The call's leg, created with the caller number 11987654321 that the view must report.
constexpr char kLeg[] = "Local/1001@agentes-00000002;2";

AmiMessage Event(const std::string& text) {
    return AmiMessage::FromText(text);
}

// Each helper builds one event as text and applies it with the same second argument, 100.
void Newchannel(ChannelTable& t, const std::string& name, const std::string& number) {
    t.Apply(Event("Event: Newchannel\r\nChannel: " + name + "\r\nCallerIDNum: " + number +
                  "\r\nUniqueid: 1"),
            100);
}

void Enter(ChannelTable& t, const std::string& name, const std::string& bridge,
           const std::string& type) {
    t.Apply(Event("Event: BridgeEnter\r\nBridgeUniqueid: " + bridge + "\r\nBridgeType: " + type +
                  "\r\nChannel: " + name),
            100);
}

void Leave(ChannelTable& t, const std::string& name, const std::string& bridge) {
    t.Apply(Event("Event: BridgeLeave\r\nBridgeUniqueid: " + bridge + "\r\nChannel: " + name), 100);
}

// Each case moves the login channel and other channels between bridges and states whether a call
// shows, whether it rings and which number is being consulted.
TEST(ExtensionView, WhereTheLoginChannelIsSaysWhatTheCallIs) {
    struct Case {
        const char* name;
        std::function<void(ChannelTable&)> arrange;
        bool has_call;
        bool ringing = false;
        const char* consulta = "";
    };
    // The state marks the leg answered when the agent first joins it.
    const Case cases[] = {
        {"ringing: the leg waits alone", [](ChannelTable& t) { Enter(t, kLeg, "b1", "basic"); },
         true, true},
        {"connected",
         [](ChannelTable& t) {
             Enter(t, kLeg, "b1", "basic");
             // The login leaves the holding bridge before joining the leg's bridge b1.
             Leave(t, kLogin, "hold");
             Enter(t, kLogin, "b1", "basic");
         },
         true},
        {"consulting: the agent is with the consulted leg",
         [](ChannelTable& t) {
             Enter(t, kLeg, "b1", "basic");
             Enter(t, kLogin, "b1", "basic");
             // The consulted channel has no caller number, so the "2002" in consulta must come
             // from its channel name.
             Newchannel(t, "Local/2002@daduzo-destinos-00000003;1", "");
             Enter(t, "Local/2002@daduzo-destinos-00000003;1", "b2", "basic");
             Enter(t, kLogin, "b2", "basic");
         },
         true, false, "2002"},
        {"between two bridges it is still the call",
         [](ChannelTable& t) {
             Enter(t, kLeg, "b1", "basic");
             Enter(t, kLogin, "b1", "basic");
             Leave(t, kLogin, "b1");
         },
         true},
        {"transferred: the leg goes on with someone else",
         [](ChannelTable& t) {
             Enter(t, kLeg, "b1", "basic");
             Enter(t, kLogin, "b1", "basic");
             // Another phone's channel joins b1 and the login returns to agent_hold, so the leg no
             // longer belongs to the agent.
             Newchannel(t, "Local/2003@telefones-00000004;1", "2003");
             Enter(t, "Local/2003@telefones-00000004;1", "b1", "basic");
             Enter(t, kLogin, "hold", "agent_hold");
         },
         false},
        {"back in the holding bridge while the leg is alone a moment",
         [](ChannelTable& t) {
             Enter(t, kLeg, "b1", "basic");
             Enter(t, kLogin, "b1", "basic");
             Enter(t, kLogin, "hold", "agent_hold");
         },
         false},
    };
    // Each case uses a fresh table: the login created and placed in "hold", then the leg created,
    // then the case's own moves.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChannelTable t;
        Newchannel(t, kLogin, "2001");
        Enter(t, kLogin, "hold", "agent_hold");
        Newchannel(t, kLeg, "11987654321");
        c.arrange(t);
        // Only the ringing case leaves the leg unanswered; the others mark it answered with the
        // same value 100 used in Apply.
        if (!c.ringing) t.Find(kLeg)->answered = 100;
        AgentInfo a;
        a.code = "1001";
        a.login_channel = kLogin;
        a.ramal = "2001";
        // Reads extension 2001 as seen through agent 1001, whose login channel is kLogin.
        const ExtensionState s = StateOf("2001", &a, t);
        ASSERT_EQ(s.view.call.has_value(), c.has_call);
        // Without a call there is nothing more to check.
        if (!c.has_call) continue;
        EXPECT_EQ(s.view.call->ringing, c.ringing);
        EXPECT_EQ(s.view.call->consulta, c.consulta);
        EXPECT_EQ(s.view.call->numero, "11987654321");
        EXPECT_EQ(s.call_leg, kLeg);
    }
}

}  // namespace
}  // namespace daduzo::server
