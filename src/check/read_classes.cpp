/*
 * Turns what an AMI session heard into report lines under the section "AMI": the ping answer, the
 * event counts, the rules that fired, then one verdict per read class in kNeeded. A class is ok
 * when any of its events arrived. It fails when events of another class prove it missing.
 * Otherwise it is added as unconfirmed, together with a command that would confirm it. The
 * dialplan class takes its own path, because an agent login seen through QueueStatus before and
 * after the listening can prove it missing even behind event filters.
 */
#include "check/read_classes.h"

#include <algorithm>

namespace daduzo::check {

namespace {

using std::chrono::milliseconds;

constexpr char kSection[] = "AMI";

// The read classes the rules need, and the events of each that they look at.
struct ClassNeed {
    const char* name;
    const char* events;
    const char* rules;
};
// Sets the report order. The dialplan entry goes to ReportDialplan, which does not use its events
// and rules texts.
constexpr ClassNeed kNeeded[] = {
    {"call", "ExtensionStatus, DeviceStateChange, Hangup, DialEnd, NewConnectedLine",
     "the refresh rules"},
    {"dialplan", "Newexten with Application AgentLogin", "the agent-login rule"},
    {"user", "UserEvent DaduzoUpdate", "the immediate-update rules"},
};

// A class is known to be missing, not merely quiet, when a server necessarily
// sends its events with others that did arrive: a new channel runs the
// dialplan (dialplan), and the dialplan runs on channels (call).
bool ClassMissing(const Heard& heard, const std::string& name) {
    // dialplan counts as missing only when the first new channel came at least 1000 ms before
    // listening ended. call is missing whenever a dialplan event arrived. user can never be proven
    // missing.
    if (name == "dialplan") return heard.channel_lead && *heard.channel_lead >= milliseconds(1000);
    if (name == "call") return heard.classes.count("dialplan") > 0;
    return false;
}

// How an administrator makes the server send a class's events while the
// check listens.
std::string HowToConfirm(const std::string& name, const AgentState& state) {
    // The placeholders CODE and EXT stand in for an unknown agent or extension, so the command is
    // still printable.
    const std::string agent = state.CodAgente.empty() ? "CODE" : state.CodAgente;
    const std::string ramal = state.Ramal.empty() ? "EXT" : state.Ramal;
    const std::string run = "daduzo-check --agent " + agent + " --wait 60";
    if (name == "call") {
        return "run " + run + " while a call goes through the server (an agent logging in from " +
               "the phone makes one)";
    }
    if (name == "dialplan") {
        return "with agent " + agent + " logged off, run " + run +
               " and log the agent in at the desk of extension " + ramal + " within its first 50 s";
    }
    return "run it while the server raises UserEvent DaduzoUpdate (with the guide's dialplan, "
           "from the Asterisk console: channel originate Local/" +
           ramal + "@daduzo-atualiza application Wait 1)";
}

// Why the agent's login could not show whether the dialplan class arrives.
std::string WhyNoLoginProof(const AgentState& state, const Seat& before, const Seat& after) {
    const std::string& agent = state.CodAgente;
    // Reasons are checked in order and the first one is returned, so an unknown seat at the start
    // hides any later cause.
    if (agent.empty()) return "no agent is known at this extension (name one with --agent)";
    if (before.kind == Seat::Kind::kUnknown) return before.why;
    if (after.kind == Seat::Kind::kUnknown) return after.why;
    if (after.kind == Seat::Kind::kNoMember) {
        return "agent " + agent + " is in no queue with the state interface Agent:" + agent +
               " (the desk's login adds it), so its login cannot be seen";
    }
    if (before.kind == Seat::Kind::kLoggedIn) {
        return "agent " + agent + " was already logged in when it began";
    }
    return "agent " + agent + " did not log in while it listened (Asterisk makes an agent " +
           "available 5 s after the login)";
}

// The agent-login rule's class. Behind event filters a quiet server and a
// missing class look the same, so it is proven either way only by an agent
// who logs in while the check listens: QueueStatus before and after tells
// that the agent did, and the Newexten of AgentLogin must then have arrived.
void ReportDialplan(const Heard& heard, const AgentState& state, const Seat& before,
                    const Seat& after, const std::string& seconds, Report& report) {
    const std::string what = "read class \"dialplan\"";
    const std::string needed_by =
        "needed by the agent-login rule (Newexten with Application AgentLogin)";
    const std::string& agent = state.CodAgente;
    // A fresh login means a known agent, logged in at the end, and logged out or not a member at
    // the start.
    const bool logged_in_now =
        !agent.empty() && after.kind == Seat::Kind::kLoggedIn &&
        (before.kind == Seat::Kind::kLoggedOut || before.kind == Seat::Kind::kNoMember);
    const auto login = std::find_if(heard.logins.begin(), heard.logins.end(),
                                    [&](const Login& l) { return l.agent == agent; });
    // A proven missing class wins over everything else. A login from another extension then warns
    // before any count is shown.
    if (logged_in_now && login == heard.logins.end()) {
        report.Add(kSection, what, Verdict::kFail,
                   "missing: agent " + agent + " logged in while it listened (Agent:" + agent +
                       " became available in QueueStatus) but no Newexten with AgentLogin " +
                       "arrived; " + needed_by + ": add dialplan to the user's read classes in " +
                       "manager.conf, and let Newexten with Application AgentLogin through its " +
                       "event filters");
    } else if (login != heard.logins.end() && !state.Ramal.empty() &&
               login->caller != state.Ramal) {
        // Reached only when the extension is known; with an empty Ramal, a login from any phone
        // counts as this desk's.
        report.Add(kSection, what, Verdict::kWarn,
                   "agent " + agent + " logged in from extension " + login->caller +
                       ", not this workstation's " + state.Ramal +
                       ": the program reacts only to a login from its own phone");
    } else if (heard.classes.count("dialplan")) {
        report.Add(kSection, what, Verdict::kOk,
                   std::to_string(heard.classes.at("dialplan")) + " event(s) arrived" +
                       (login != heard.logins.end() ? ", agent " + agent + "'s login among them"
                                                    : std::string()));
    } else if (ClassMissing(heard, "dialplan")) {
        report.Add(kSection, what, Verdict::kFail,
                   "missing: a call began but no dialplan event arrived; " + needed_by +
                       ": add dialplan to the user's read classes in manager.conf");
    } else {
        report.AddUnconfirmed(kSection, what,
                              "not confirmed: no dialplan event arrived in " + seconds + ", and " +
                                  WhyNoLoginProof(state, before, after) + "; " + needed_by,
                              HowToConfirm("dialplan", state));
    }
}

}  // namespace

void ReportHeard(const Heard& heard, const AgentState& state, const Seat& before, const Seat& after,
                 milliseconds listen, Report& report) {
    // One duration text, reused by every line below.
    const std::string seconds = Seconds(listen);
    report.Add(kSection, "ping", heard.pong ? Verdict::kOk : Verdict::kFail,
               heard.pong ? "answered (Ping: Pong)" : "no \"Ping: Pong\" answer within " + seconds);

    // The total over all event names goes into the summary; both count maps also go out as data.
    int events = 0;
    for (const auto& [name, n] : heard.events) events += n;
    nlohmann::ordered_json data{{"events", heard.events}, {"classes", heard.classes}};
    report.Add(
        kSection, "events", Verdict::kInfo,
        std::to_string(events) + " in " + seconds + (events ? ": " + CountList(heard.events) : ""),
        data);
    if (!heard.rules.empty()) {
        std::string fired;
        // Listed in map order, by rule number, as "rule 3 x2".
        for (const auto& [rule, n] : heard.rules) {
            if (!fired.empty()) fired += ", ";
            fired += "rule " + std::to_string(rule) + " x" + std::to_string(n);
        }
        report.Add(kSection, "rules", Verdict::kInfo, "for this agent: " + fired);
    }

    for (const ClassNeed& need : kNeeded) {
        const std::string name = need.name;
        // dialplan has its own proof through the agent's login, so it skips the generic path
        // below.
        if (name == "dialplan") {
            ReportDialplan(heard, state, before, after, seconds, report);
            continue;
        }
        const std::string what = "read class \"" + name + "\"";
        const std::string needed_by =
            "needed by " + std::string(need.rules) + " (" + need.events + ")";
        if (heard.classes.count(name)) {
            report.Add(kSection, what, Verdict::kOk,
                       std::to_string(heard.classes.at(name)) + " event(s) arrived");
        } else if (ClassMissing(heard, name)) {
            report.Add(kSection, what, Verdict::kFail,
                       "missing: the dialplan ran but no " + name + " event arrived; " + needed_by +
                           ": add " + name + " to the user's read classes in manager.conf");
        } else {
            report.AddUnconfirmed(
                kSection, what,
                "not confirmed: no " + name + " event arrived in " + seconds + "; " + needed_by,
                HowToConfirm(name, state));
        }
    }
}

}  // namespace daduzo::check
