/*
 * Tests AmiRules::Match, which returns the first rule, numbered 0 to 10 here, whose needles all
 * occur in a marked message, or kNoRule. Apart from rule 0's, the needles are lower-case text
 * built from the agent's Ramal, CodAgente and Canal, so matching ignores letter case except for
 * the ping reply. A marked line end falling inside a needle's span prevents a match. RuleCases
 * pins single behaviours, and a second test shows the needles follow state changes. The random
 * test rebuilds messages from NeedlesOf, compares Match with the support reference and checks that
 * every outcome was reached often.
 */
#include "ami/ami_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/text.h"
#include "support/ami_reference.h"

namespace daduzo {
namespace {

constexpr int kNone = AmiRules::kNoRule;

// Cases give name, message and rule, and may override the trailing Ramal, CodAgente and Canal in
// that order; the defaults stand for the usual desk.
struct RuleCase {
    const char* name;
    std::string message;  // marked form, as the framer delivers it
    int rule;
    std::string ramal = "12";
    std::string cod_agente = "7001";
    std::string canal = "PJSIP/Ramal12";
};

// Copies only the three values the needles use; every other state field keeps its default.
AgentState StateFor(const RuleCase& c) {
    AgentState s;
    s.Ramal = c.ramal;
    s.CodAgente = c.cod_agente;
    s.Canal = c.canal;
    return s;
}

const std::vector<RuleCase>& RuleCases() {
    // Needles may sit anywhere in the text: "event: hangup" is found inside "UserEvent:
    // HangupNotice", and "Exten: 123" contains "exten: 12" while "Exten: 112" does not. An empty
    // CodAgente leaves needles such as "device: local/" that fit any agent. A Canal held as two
    // UTF-8 bytes still matches the single byte the message carries. The last case's Ramal has no
    // single-byte form and is expected to match nothing, not even "?".
    static const std::vector<RuleCase> cases = {
        {"ping reply", "Response: Success|_|#Ping: Pong|_|#Timestamp: 1.5", 0},
        {"ping reply in capitals is not rule 0", "Response: Success|_|#PING: PONG", kNone},
        {"update for the extension", "Event: UserEvent|_|#UserEvent: DaduzoUpdate|_|#Header1: 12",
         1},
        {"update for another extension",
         "Event: UserEvent|_|#UserEvent: DaduzoUpdate|_|#Header1: 31", kNone},
        {"update for the queues", "Event: UserEvent|_|#USEREVENT: daduzoupdate|_|#Header1: FILA",
         2},
        {"other user event", "Event: UserEvent|_|#UserEvent: ScreenPop|_|#Header1: 12", kNone},
        {"extension status", "Event: ExtensionStatus|_|#Exten: 12|_|#Status: 1", 3},
        {"extension status matches as a prefix", "Event: ExtensionStatus|_|#Exten: 123", 3},
        {"extension status of another extension", "Event: ExtensionStatus|_|#Exten: 112", kNone},
        {"header and event names in any case", "eVENT: eXTENSIONsTATUS|_|#EXTEN: 12", 3},
        {"agent's local device", "Event: DeviceStateChange|_|#Device: Local/7001@agentes-1;1", 4},
        {"another local device", "Event: DeviceStateChange|_|#Device: Local/7002@agentes", kNone},
        {"hangup on the channel, Canal lowered", "Event: Hangup|_|#Channel: PJSIP/Ramal12-0001", 5},
        {"hangup on another channel", "Event: Hangup|_|#Channel: PJSIP/Ramal13-0001", kNone},
        {"needle found inside another header's value",
         "Event: UserEvent|_|#UserEvent: HangupNotice|_|#Channel: pjsip/ramal12", 5},
        {"agent's queue device", "Event: DeviceStateChange|_|#Device: Queue:7001@agentes", 6},
        {"any queue device", "Event: DeviceStateChange|_|#Device: Queue:suporte|_|#State: INUSE",
         10},
        {"agent login from the extension",
         "Event: Newexten|_|#CallerIDNum: 12|_|#Application: AgentLogin|_|#AppData: 7001", 7},
        {"agent login of another agent",
         "Event: Newexten|_|#CallerIDNum: 12|_|#Application: AgentLogin|_|#AppData: 8001", kNone},
        {"dial end on the agent's local channel",
         "Event: DialEnd|_|#Channel: Local/7001@agentes-2;2|_|#CallerIDNum: 12", 8},
        {"dial end on a phone channel", "Event: DialEnd|_|#Channel: SIP/33-1|_|#CallerIDNum: 12",
         kNone},
        {"connected line of the extension", "Event: NewConnectedLine|_|#CallerIDNum: 12", 9},
        {"connected line of another caller", "Event: NewConnectedLine|_|#CallerIDNum: 99", kNone},
        {"earlier rule wins",
         "Event: ExtensionStatus|_|#Exten: 12|_|#Event: NewConnectedLine|_|#CallerIDNum: 12", 3},
        {"needle split by a line end", "Event: Dial|_|#End: x|_|#CallerIDNum: 12", kNone},
        {"empty message", "", kNone},
        {"login reply", "Response: Success|_|#Message: Authentication accepted", kNone},
        // Values are lowered like the message, whatever their letter case.
        {"Ramal in capitals, update", "Event: UserEvent|_|#UserEvent: DaduzoUpdate|_|#Header1: R12",
         1, "R12"},
        {"Ramal in capitals, status", "Event: ExtensionStatus|_|#Exten: r12", 3, "R12"},
        {"Ramal in mixed case", "Event: ExtensionStatus|_|#Exten: RAMAL12", 3, "Ramal12"},
        {"Ramal in capitals, connected line", "Event: NewConnectedLine|_|#CallerIDNum: R12", 9,
         "R12"},
        {"CodAgente in capitals, local device",
         "Event: DeviceStateChange|_|#Device: Local/AG7@agentes-1;1", 4, "12", "AG7"},
        {"CodAgente in capitals, queue device",
         "Event: DeviceStateChange|_|#Device: Queue:Ag7@agentes", 6, "12", "AG7"},
        {"CodAgente and Ramal in capitals, agent login",
         "Event: Newexten|_|#CallerIDNum: R12|_|#Application: AgentLogin|_|#AppData: AG7", 7, "R12",
         "AG7"},
        {"CodAgente and Ramal in capitals, dial end",
         "Event: DialEnd|_|#Channel: Local/AG7@agentes-2;2|_|#CallerIDNum: R12", 8, "R12", "AG7"},
        {"another agent in capitals", "Event: DeviceStateChange|_|#Device: Local/AG8@agentes",
         kNone, "12", "AG7"},
        {"empty CodAgente: any local device", "Event: DeviceStateChange|_|#Device: Local/9@x", 4,
         "12", ""},
        {"empty CodAgente: any local dial end",
         "Event: DialEnd|_|#Channel: Local/55@y|_|#CallerIDNum: 12", 8, "12", ""},
        {"empty CodAgente: agent login with any data",
         "CallerIDNum: 12|_|#Application: AgentLogin|_|#AppData: x", 7, "12", ""},
        {"accented Canal matches its received byte", "Event: Hangup|_|#Channel: SIP/Jo\xE3o", 5,
         "12", "7001", "SIP/Jo\xC3\xA3o"},
        {"a value with no byte never matches", "Event: ExtensionStatus|_|#Exten: ?", kNone,
         "\xE2\x82\xAC"},
    };
    return cases;
}

TEST(AmiRules, FirstRuleWhoseNeedlesAreAllFoundActs) {
    AmiRules rules;
    // One AmiRules serves every case, which also checks that an earlier Match leaves nothing that
    // sways a later one.
    for (const RuleCase& c : RuleCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rules.Match(c.message, StateFor(c)), c.rule);
    }
}

// The same rules object and the same messages are used throughout, and only the state changes
// between calls, so needles must come from the state given to each Match call rather than from the
// first one seen.
TEST(AmiRules, NeedlesFollowTheStateAsItChanges) {
    AmiRules rules;
    AgentState s;
    s.Ramal = "12";
    const std::string status = "Event: ExtensionStatus|_|#Exten: 40";
    EXPECT_EQ(rules.Match(status, s), kNone);
    s.Ramal = "40";
    EXPECT_EQ(rules.Match(status, s), 3);
    const std::string local = "Event: DeviceStateChange|_|#Device: Local/7001@agentes";
    s.CodAgente = "8001";
    EXPECT_EQ(rules.Match(local, s), kNone);
    s.CodAgente = "7001";
    EXPECT_EQ(rules.Match(local, s), 4);
}

// The needles of one rule, written out for a state.
std::vector<std::string> NeedlesOf(int rule, const AgentState& s) {
    // Ramal and CodAgente are lowered once here; Canal is lowered only where rule 5 uses it. For
    // example, Ramal "R12" gives the needle "calleridnum: r12".
    const std::string ramal = text::AsciiLower(s.Ramal), cod = text::AsciiLower(s.CodAgente);
    const std::string dsc = "event: devicestatechange", cid = "calleridnum: " + ramal;
    switch (rule) {
        case 0:
            // The only needle kept in its original letter case, matching the case in which capital
            // letters are no ping reply.
            return {"Ping: Pong"};
        case 1:
            return {"userevent: daduzoupdate", "header1: " + ramal};
        case 2:
            return {"userevent: daduzoupdate", "header1: fila"};
        case 3:
            return {"event: extensionstatus", "exten: " + ramal};
        case 4:
            return {dsc, "device: local/" + cod};
        case 5:
            return {"event: hangup", "channel: " + text::AsciiLower(s.Canal)};
        case 6:
            // Rule 6 needs the agent's code before "@agentes" as well as a queue device, so it
            // comes before the plain queue-device rule 10 that would also fit.
            return {dsc, cod + "@agentes", "device: queue:"};
        case 7:
            return {cid, "appdata: " + cod, "application: agentlogin"};
        case 8:
            return {"event: dialend", cid, "channel: local/" + cod};
        case 9:
            return {"event: newconnectedline", cid};
        // Rule 10, and any other number, is the plain queue-device rule.
        default:
            return {dsc, "device: queue:"};
    }
}

TEST(AmiRules, AgreesWithThePlainRulesOnRandomMessages) {
    // Messages built from the needles of a few rules, some of them damaged
    // (a letter changed or dropped, letter case mixed), joined by line ends or
    // run together, so that matches, near misses and overlaps are all common.
    // State values with colons move a needle's first colon into the value.
    const std::vector<std::string> values = {"",    "12",      "1",   "7001", ":7",
                                             "a:b", "SIP/R:1", "R12", "Ag7"};
    const std::string noise = "|_#:aA/1 ";
    // A fixed seed makes every round reproducible.
    std::mt19937 rng(7);
    const auto pick = [&](const std::vector<std::string>& v) { return v[rng() % v.size()]; };
    AmiRules rules;
    // Counts are kept at rule plus one, so slot 0 holds messages for which the reference chose no
    // rule, as the report at the end prints r - 1.
    std::vector<int> seen(12, 0);
    for (int round = 0; round < 20000; ++round) {
        AgentState s;
        s.Ramal = pick(values);
        s.CodAgente = pick(values);
        s.Canal = pick(values);
        std::vector<std::string> parts;
        // One to three rules' needles go into each message, and the same rule may be drawn more
        // than once.
        for (int r = 1 + rng() % 3; r > 0; --r) {
            for (std::string n : NeedlesOf(static_cast<int>(rng() % 11), s)) {
                // Each needle is dropped one time in eight, has one character replaced one time in
                // five, loses one character one time in eight, and has its letters capitalised at
                // random one time in three.
                if (rng() % 8 == 0) continue;
                if (!n.empty() && rng() % 5 == 0) n[rng() % n.size()] = noise[rng() % noise.size()];
                if (!n.empty() && rng() % 8 == 0) n.erase(rng() % n.size(), 1);
                if (rng() % 3 == 0) {
                    for (char& c : n) c = static_cast<char>(rng() % 2 ? std::toupper(c) : c);
                }
                parts.push_back(n);
            }
        }
        // Shuffling mixes the rules' needles so that an earlier rule's text can follow a later
        // rule's; rule order, not text order, must decide.
        std::shuffle(parts.begin(), parts.end(), rng);
        std::string message;
        // Three joins in four use the marked line end; the rest run parts together, which can form
        // needles that span two parts.
        for (const std::string& p : parts) message += (rng() % 4 ? "|_|#" : "") + p;
        const int want = testing::ReferenceRule(message, s);
        ++seen[static_cast<std::size_t>(want + 1)];
        // The report carries the whole message and state, so a failure can be studied without
        // rerunning the generator.
        ASSERT_EQ(rules.Match(message, s), want)
            << "message \"" << message << "\" Ramal \"" << s.Ramal << "\" CodAgente \""
            << s.CodAgente << "\" Canal \"" << s.Canal << "\"";
    }
    // The generator must reach every rule, or the comparison proves little.
    for (std::size_t r = 0; r < seen.size(); ++r) EXPECT_GT(seen[r], 100) << "rule " << int(r) - 1;
}

}  // namespace
}  // namespace daduzo
