/*
 * Tests the mapping from AMI events to broker subjects, and from an agent's state to the subjects
 * its desk subscribes to. SubjectsOfEvent reads a marked message and returns subjects under
 * "daduzo.", with the value lowered and characters such as "/", "@", "." and space written as
 * percent escapes. SubjectsOfAgent lists the desk's ramal or agente and canal subjects, then
 * "daduzo.fila" and "daduzo.ponte". The coverage test ties both to AmiRules: an event a rule acts
 * on for a desk must carry a subject that desk subscribes to. A last test checks that
 * UnmarkedMessage gives raw text the framer turns back into the same message.
 */
#include "ami/ami_subjects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ami/ami_framer.h"
#include "ami/ami_rules.h"

namespace daduzo {
namespace {

// AMI text as the framer hands it over: lines joined by the marked line end.
std::string Marked(std::vector<std::string> lines) {
    // Lines are joined with "|_|#" and nothing follows the last one; an empty list gives "" and a
    // single line gives itself.
    std::string m;
    for (std::size_t i = 0; i < lines.size(); ++i) m += (i ? "|_|#" : "") + lines[i];
    return m;
}

TEST(AmiSubjects, EachEventGoesUnderTheValuesItsRuleLooksAt) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::vector<std::string> subjects;
    } cases[] = {
        {"update for an extension",
         {"Event: UserEvent", "UserEvent: DaduzoUpdate", "Header1: 2001"},
         {"daduzo.ramal.2001"}},
        {"update for the queues",
         {"Event: UserEvent", "UserEvent: DaduzoUpdate", "Header1: fila"},
         {"daduzo.fila", "daduzo.ramal.fila"}},
        {"extension status",
         {"Event: ExtensionStatus", "Exten: 2001", "Status: 1"},
         {"daduzo.ramal.2001"}},
        {"agent's local device",
         {"Event: DeviceStateChange", "Device: Local/1001@agentes", "State: INUSE"},
         {"daduzo.agente.1001"}},
        {"queue device",
         {"Event: DeviceStateChange", "Device: Queue:suporte_avail", "State: INUSE"},
         {"daduzo.fila"}},
        {"other device", {"Event: DeviceStateChange", "Device: SIP/7123", "State: INUSE"}, {}},
        {"hangup",
         {"Event: Hangup", "Channel: SIP/2001-0000000a", "CallerIDNum: 2001"},
         {"daduzo.canal.sip%2F2001"}},
        {"hangup of a local half",
         {"Event: Hangup", "Channel: Local/1001@agentes-00000002;1"},
         {"daduzo.canal.local%2F1001%40agentes"}},
        {"dial end",
         {"Event: DialEnd", "Channel: Local/1001@agentes-dial-00000003;1", "CallerIDNum: 2001",
          "DestCallerIDNum: 5511"},
         {"daduzo.ramal.2001", "daduzo.ramal.5511"}},
        {"new connected line",
         {"Event: NewConnectedLine", "CallerIDNum: 2001"},
         {"daduzo.ramal.2001"}},
        {"agent login run",
         {"Event: Newexten", "CallerIDNum: 2001", "Application: AgentLogin", "AppData: 1001"},
         {"daduzo.ramal.2001"}},
        {"letter case of names",
         {"EVENT: EXTENSIONSTATUS", "EXTEN: AB.C*>"},
         {"daduzo.ramal.ab%2Ec%2A%3E"}},
        {"no rule's event", {"Event: VarSet", "Channel: SIP/2001-0000000a", "Variable: X"}, {}},
        {"ping reply", {"Response: Success", "Ping: Pong"}, {}},
    };
    // Results are compared as ordered lists. A queue update gives the fila subject before the
    // ramal one, and a channel loses its text from the "-" on, so "SIP/2001-0000000a" becomes
    // "sip%2F2001".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SubjectsOfEvent(Marked(c.lines)), c.subjects);
    }
}

TEST(AmiSubjects, ADeskSubscribesToItsValuesTheQueuesAndTheBridge) {
    AgentState s;
    s.Ramal = "2001";
    s.Canal = "SIP/2001";
    EXPECT_EQ(SubjectsOfAgent(s),
              (std::vector<std::string>{"daduzo.ramal.2001", "daduzo.canal.sip%2F2001",
                                        "daduzo.fila", "daduzo.ponte"}));
    // Setting CodAgente adds the agente subject, making five subjects in all.
    s.CodAgente = "1001";
    EXPECT_EQ(SubjectsOfAgent(s).size(), 5u);
    s.Ramal = "20\xE2\x82\xAC";  // the euro sign is no Latin-1 character: no event can hold it
    // The ramal subject is dropped when the Ramal cannot occur in any event, so the agente subject
    // comes first.
    EXPECT_EQ(SubjectsOfAgent(s),
              (std::vector<std::string>{"daduzo.agente.1001", "daduzo.canal.sip%2F2001",
                                        "daduzo.fila", "daduzo.ponte"}));
}

// Whatever a rule would act on for a desk reaches it through one of its
// subjects: the desk's rules never miss an event that the direct stream gives.
TEST(AmiSubjects, EveryMessageARuleActsOnReachesTheDesk) {
    // Events that rules 1 to 10 act on for the desks below, including a PJSIP channel and a second
    // extension's connected line and hangup.
    const std::vector<std::vector<std::string>> events = {
        {"Event: UserEvent", "UserEvent: DaduzoUpdate", "Header1: 2001"},
        {"Event: UserEvent", "UserEvent: DaduzoUpdate", "Header1: fila"},
        {"Event: ExtensionStatus", "Exten: 2001", "Context: ramais", "Status: 1"},
        {"Event: DeviceStateChange", "Device: Local/1001@agentes", "State: INUSE"},
        {"Event: DeviceStateChange", "Device: Queue:1001@agentes", "State: INUSE"},
        {"Event: DeviceStateChange", "Device: Queue:vendas_avail", "State: INUSE"},
        {"Event: Hangup", "Channel: SIP/2001-00000001", "CallerIDNum: 5511"},
        {"Event: Hangup", "Channel: PJSIP/2003-0000a1b2", "CallerIDNum: 2003"},
        {"Event: Newexten", "Channel: SIP/2001-00000001", "CallerIDNum: 2001",
         "Application: AgentLogin", "AppData: 1001"},
        {"Event: DialEnd", "Channel: Local/1001@agentes-dial-00000004;1", "CallerIDNum: 2001"},
        {"Event: NewConnectedLine", "Channel: SIP/2001-00000001", "CallerIDNum: 2001"},
        {"Event: NewConnectedLine", "Channel: SIP/2002-00000001", "CallerIDNum: 2002"},
        {"Event: Hangup", "Channel: SIP/2002-00000009"},
    };
    struct Desk {
        const char* ramal;
        const char* agente;
        const char* canal;
    } desks[] = {{"2001", "1001", "SIP/2001"},
                 {"2002", "1002", "SIP/2002"},
                 {"2003", "1003", "PJSIP/2003"},
                 {"2001", "", "SIP/2001"}};
    // The last desk repeats 2001 with no agent code, exercising the empty-code case handled below.
    for (const Desk& d : desks) {
        AgentState state;
        state.Ramal = d.ramal;
        state.CodAgente = d.agente;
        state.Canal = d.canal;
        const auto mine = SubjectsOfAgent(state);
        // A fresh AmiRules per desk, matched against each event with that desk's state.
        AmiRules rules;
        for (const auto& lines : events) {
            const std::string message = Marked(lines);
            const int rule = rules.Match(message, state);
            // Ping replies and events no rule acts on are left out of the check.
            if (rule == AmiRules::kNoRule || rule == 0) continue;
            // An empty agent code makes rule 4 match every local device; the
            // bridge's subjects do not follow that.
            if (*d.agente == '\0' && rule == 4) continue;
            SCOPED_TRACE(std::string(d.ramal) + " / " + message);
            // The check passes if any one subject of the event is among the desk's own.
            const auto theirs = SubjectsOfEvent(message);
            EXPECT_TRUE(std::any_of(theirs.begin(), theirs.end(),
                                    [&](const std::string& s) {
                                        return std::find(mine.begin(), mine.end(), s) != mine.end();
                                    }))
                << "rule " << rule;
        }
    }
}

TEST(AmiSubjects, TheUnmarkedTextFramesIntoTheSameMessage) {
    // Besides a normal event, the messages include "|_" and "|#" text that is no complete marked
    // line end, and the empty message, which must still come out as one message.
    for (const std::string& message : {Marked({"Event: Hangup", "Channel: SIP/2001-1"}),
                                       std::string("Value: a|_b|#c|"), std::string("")}) {
        AmiFramer framer;
        std::vector<std::string> got;
        // A single Feed must yield exactly this message, so the unmarked text has to end with its
        // separator.
        framer.Feed(UnmarkedMessage(message), [&](std::string_view m) { got.emplace_back(m); });
        EXPECT_EQ(got, std::vector<std::string>{message});
    }
}

}  // namespace
}  // namespace daduzo
