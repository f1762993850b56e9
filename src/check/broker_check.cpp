/*
 * Checks a desk's broker path in one sitting. A NatsLink connects with the desk's credentials and
 * subjects, and its callbacks write into a shared Told record that the checking thread waits on
 * through the condition variable. The checking thread holds Told's mutex from the connect wait
 * until it has counted the collected blocks, and releases it only inside the waits. After login it
 * reports the subjects the broker denied, the bridge's status, and the events and rule matches
 * framed from the blocks. It then closes the link and opens a separate short connection to test
 * publishing.
 */
#include "check/broker_check.h"

#include <nats/nats.h>

#include <algorithm>
#include <condition_variable>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ami/ami_framer.h"
#include "ami/ami_rules.h"
#include "ami/ami_subjects.h"
#include "ami/bridge_status.h"
#include "ami/nats_client.h"
#include "ami/nats_link.h"

namespace daduzo::check {

namespace {

using std::chrono::milliseconds;

constexpr char kSection[] = "broker";
// Serves as the connect timeout for the link and for the probe connection, and as the flush limit
// in MayPublish; the connect wait adds 2000 ms on top.
constexpr milliseconds kConnectLimit{5000};
constexpr milliseconds kPingPeriod{10000};
// Where the publishing test writes: no desk subscribes to it.
constexpr char kProbeSubject[] = "daduzo.check";
// The bridge is taken for gone after three of its heartbeats (2 s each).
constexpr milliseconds kBridgeSilence{6000};

// What the link's threads tell, for the checking thread.
struct Told {
    // kWaiting lasts until the first connected, failed or refused callback; later ones overwrite
    // it, and the checker acts on the value it finds when its wait ends.
    enum class Outcome { kWaiting, kConnected, kFailed, kRefused };

    std::mutex mutex;
    std::condition_variable changed;
    Outcome outcome = Outcome::kWaiting;
    std::string reason;
    // One text per denial the link reports; CheckBroker matches subjects against them as quoted
    // substrings.
    std::vector<std::string> denied;
    std::vector<std::string> blocks;
    // Two different callbacks set it, and either one ends the listening waits early.
    std::optional<std::string> lost;
    std::optional<BridgeStatus> bridge;  // the bridge's last news
    // Counts only statuses that parse; a body that does not parse leaves both bridge and
    // heartbeats untouched.
    int heartbeats = 0;

    // Every callback captures this, so the returned handlers must not outlive this Told.
    NatsLink::Handlers Handlers() {
        // Each change runs under the mutex, and the notify comes after the lock is released, so a
        // woken waiter's predicate sees the change.
        const auto set = [this](auto&& change) {
            {
                std::lock_guard lock(mutex);
                change();
            }
            changed.notify_all();
        };
        return {
            [set, this](std::uint64_t) { set([&] { outcome = Outcome::kConnected; }); },
            [set, this](std::uint64_t, const std::string& r) {
                set([&] { outcome = Outcome::kFailed, reason = r; });
            },
            [set, this](std::uint64_t, const std::string& r) {
                set([&] { outcome = Outcome::kRefused, reason = r; });
            },
            [set, this](std::uint64_t, std::string block) {
                set([&] { blocks.push_back(std::move(block)); });
            },
            [set, this](std::uint64_t, const std::string& r) { set([&] { lost = r; }); },
            [set, this](std::uint64_t, const std::string& r) { set([&] { denied.push_back(r); }); },
            [set, this](std::uint64_t, const std::string& r) { set([&] { lost = r; }); },
            nullptr,
            [set, this](std::uint64_t, const std::string& run, std::string body) {
                // Only a parsed status, read with the run passed alongside the body, replaces
                // bridge and raises the count.
                if (auto s = ParseBridgeStatus(body, run)) {
                    set([&] { bridge = std::move(s), ++heartbeats; });
                }
            },
        };
    }
};

// Whether the broker lets this user publish; nothing when it cannot tell.
// The broker answers a refused message before it answers the flush, and the
// library notes the refusal as the connection's last error on reading it.
std::optional<bool> MayPublish(const AgentState& state) {
    // Each step runs only while every earlier one returned NATS_OK, so the first failure skips the
    // rest and the function returns nothing.
    natsOptions* opts = nullptr;
    natsConnection* nc = nullptr;
    natsStatus s = natsOptions_Create(&opts);
    if (s == NATS_OK) s = UseServers(opts, ParseServerList(state.Nats));
    if (s == NATS_OK && !state.UserNats.empty()) {
        s = natsOptions_SetUserInfo(opts, state.UserNats.c_str(), state.PassNats.c_str());
    }
    if (s == NATS_OK) s = natsOptions_SetTimeout(opts, kConnectLimit.count());
    if (s == NATS_OK) s = natsOptions_SetAllowReconnect(opts, false);
    if (s == NATS_OK) s = natsConnection_Connect(&nc, opts);
    natsOptions_Destroy(opts);
    // An empty message to kProbeSubject. A refusal, if any, is read back only after the flush,
    // through the last error.
    if (s == NATS_OK) s = natsConnection_PublishString(nc, kProbeSubject, "");
    if (s == NATS_OK) s = natsConnection_FlushTimeout(nc, kConnectLimit.count());
    std::optional<bool> may;
    if (s == NATS_OK) {
        const char* text = nullptr;
        // True unless the last error is a permission refusal, so any other last error still counts
        // as allowed.
        may = natsConnection_GetLastError(nc, &text) != NATS_NOT_PERMITTED;
    }
    natsConnection_Destroy(nc);
    return may;
}

// "2026-12-13 10:00:00" in local time, from the bridge's clock.
std::string LocalTime(std::int64_t epoch_ms) {
    // Integer division drops the milliseconds: 5999 ms gives the same second as 5000 ms.
    const std::time_t t = static_cast<std::time_t>(epoch_ms / 1000);
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// What daduzo-bridge says of its AMI session: what every desk shows as its
// AMI link.
void ReportBridge(const std::optional<BridgeStatus>& bridge, int heartbeats, bool readable,
                  Report& report) {
    constexpr char kItem[] = "bridge";
    // An unreadable bridge subject is a skip, because no news could have arrived; only a readable
    // subject with no status is a failure.
    if (!readable) {
        report.Add(kSection, kItem, Verdict::kSkip,
                   std::string("not heard: the broker refuses the subject ") +
                       std::string(kBridgeSubject));
        return;
    }
    if (!bridge) {
        report.Add(kSection, kItem, Verdict::kFail,
                   "no news from daduzo-bridge in " + Seconds(kBridgeSilence) +
                       ": is it running and connected to this broker? (its log: journalctl -u "
                       "daduzo-bridge); the desk shows the AMI link down");
        return;
    }
    const std::string at =
        bridge->asterisk.empty() ? "Asterisk" : "Asterisk at " + bridge->asterisk;
    // A since_ms of 0 or below means no start time, and the text leaves it out.
    const std::string since = bridge->since_ms > 0 ? " since " + LocalTime(bridge->since_ms) : "";
    const std::string run =
        "daduzo-bridge up (run " + bridge->run + ", " + std::to_string(heartbeats) + " heard)";
    const nlohmann::ordered_json data{{"run", bridge->run}, {"since_ms", bridge->since_ms}};
    // Up is ok and connecting is a warning, while down, refused and stopped all fail; stopped
    // breaks out to the shared failure line after the switch.
    switch (bridge->ami) {
        case BridgeStatus::Ami::kUp:
            report.Add(kSection, kItem, Verdict::kOk, run + ", " + at + " logged in" + since, data);
            return;
        case BridgeStatus::Ami::kConnecting:
            report.Add(kSection, kItem, Verdict::kWarn, run + ", still connecting to " + at + since,
                       data);
            return;
        case BridgeStatus::Ami::kDown:
            report.Add(kSection, kItem, Verdict::kFail,
                       run + ", but " + at + " is down" + since + ": " + bridge->reason, data);
            return;
        case BridgeStatus::Ami::kRefused:
            report.Add(kSection, kItem, Verdict::kFail,
                       run + ", but " + at + " refuses its login" + since + ": " + bridge->reason +
                           ": the bridge's AMI user and DADUZO_AMI_SECRET",
                       data);
            return;
        case BridgeStatus::Ami::kStopped:
            break;
    }
    report.Add(kSection, kItem, Verdict::kFail, "daduzo-bridge has stopped" + since, data);
}

// "Event: Hangup|_|#..." gives "Hangup". Without the |_|# marker, the whole rest of the message is
// the name. A message not starting with "Event: " gives an empty name, which the caller does not
// count.
std::string EventName(std::string_view message) {
    constexpr std::string_view kEvent = "Event: ";
    if (!message.starts_with(kEvent)) return {};
    message.remove_prefix(kEvent.size());
    return std::string(message.substr(0, message.find("|_|#")));
}

}  // namespace

void CheckBroker(const AgentState& state, milliseconds listen, Report& report) {
    const std::string& url = state.Nats;
    Told told;
    NatsLink link(told.Handlers());
    link.SetUrl(url);
    link.SetUser(state.UserNats, state.PassNats);
    link.SetTimeouts(kConnectLimit, kPingPeriod);
    const std::vector<std::string> subjects = SubjectsOfAgent(state);
    link.SetSubjects(subjects);
    link.Connect();

    // Held from here until the unlock after framing. wait_for and wait_until release it while
    // waiting; at other times the callbacks block on it, so blocks and denied do not change while
    // they are read.
    std::unique_lock lock(told.mutex);
    const auto limit = kConnectLimit + milliseconds(2000);
    // Waits up to 7 s (the 5 s connect limit plus 2 s); the predicate absorbs spurious wakes.
    told.changed.wait_for(lock, limit, [&] { return told.outcome != Told::Outcome::kWaiting; });
    switch (told.outcome) {
        case Told::Outcome::kWaiting:
            report.Add(kSection, "connect", Verdict::kFail,
                       "no answer from " + url + " within " + Seconds(limit));
            return;
        case Told::Outcome::kFailed:
            report.Add(kSection, "connect", Verdict::kFail,
                       "cannot connect to " + url + ": " + told.reason);
            return;
        case Told::Outcome::kRefused:
            report.Add(kSection, "login", Verdict::kFail,
                       "refused by the broker at " + url + ": " + told.reason +
                           ": UserNats/PassNats against the workstation's user in the broker's "
                           "configuration");
            return;
        case Told::Outcome::kConnected:
            break;
    }
    report.Add(kSection, "login", Verdict::kOk,
               (state.UserNats.empty() ? std::string("accepted without a user")
                                       : "accepted for user \"" + state.UserNats + "\"") +
                   " at " + link.ConnectedUrl());

    const auto connected_at = std::chrono::steady_clock::now();
    // Ends early only if the link is lost; with --wait 0 it returns at once.
    told.changed.wait_for(lock, listen, [&] { return told.lost.has_value(); });
    // The bridge's heartbeat may take longer than a short listen.
    told.changed.wait_until(lock, connected_at + kBridgeSilence,
                            [&] { return told.lost.has_value() || told.bridge.has_value(); });
    // A loss during either wait voids the counts, so it is reported alone, and the rest of the
    // check, including the publish test, is skipped.
    if (told.lost) {
        report.Add(kSection, "link", Verdict::kFail,
                   "the broker closed the link while listening: " + *told.lost);
        return;
    }

    std::vector<std::string> reading;
    for (const std::string& subject : subjects) {
        // A subject counts as refused when any denial text contains it in double quotes: a denial
        // naming "a.b" refuses a.b but not a.b.c.
        const bool refused = std::any_of(told.denied.begin(), told.denied.end(), [&](auto& d) {
            return d.find('"' + subject + '"') != std::string::npos;
        });
        if (refused) {
            report.Add(kSection, "subject " + subject, Verdict::kFail,
                       "refused by the broker: add it to the user's subscribe permissions "
                       "(daduzo-bridge --workstation writes the entry)");
        } else {
            reading.push_back(subject);
        }
    }
    if (!reading.empty()) {
        std::string list;
        for (const std::string& s : reading) list += (list.empty() ? "" : ", ") + s;
        report.Add(kSection, "subjects", Verdict::kOk, "reading " + list);
    }
    // Without an agent code, the agent's own subject was not tried; this is recorded as
    // unconfirmed, not failed.
    if (state.CodAgente.empty()) {
        report.AddUnconfirmed(kSection, "agent subject",
                              "not tried: no agent code (the web service names the agent)",
                              "name the agent with --agent CODE");
    }
    // The bridge's status can only have been heard if its subject was subscribed and not refused.
    const bool bridge_readable =
        std::find(reading.begin(), reading.end(), std::string(kBridgeSubject)) != reading.end();
    ReportBridge(told.bridge, told.heartbeats, bridge_readable, report);

    std::map<std::string, int> events;
    std::map<int, int> fired;
    int total = 0;
    AmiFramer framer;
    AmiRules rules;
    for (const std::string& block : told.blocks) {
        framer.Feed(block, [&](std::string_view message) {
            ++total;
            // Every framed message adds to total, but only named events enter events and only
            // matches above 0 enter fired; one message can count in both.
            if (const std::string name = EventName(message); !name.empty()) ++events[name];
            if (const int rule = rules.Match(message, state); rule > 0) ++fired[rule];
        });
    }
    // From here the callbacks may run again, and told is no longer read.
    lock.unlock();
    if (total > 0) {
        report.Add(kSection, "events", Verdict::kInfo,
                   std::to_string(total) + " in " + Seconds(listen) + ": " + CountList(events),
                   nlohmann::ordered_json{{"events", events}});
    } else {
        report.AddUnconfirmed(kSection, "events",
                              "not confirmed: none in " + Seconds(listen) +
                                  "; is daduzo-bridge running and logged in to Asterisk? (a "
                                  "quiet call centre sends none either)",
                              "run it with --wait 60 while a call goes through the server");
    }
    if (!fired.empty()) {
        std::string list;
        // fired is a map, so rules come out in number order, for example "rule 2 x3, rule 5 x1".
        for (const auto& [rule, n] : fired) {
            list += (list.empty() ? "rule " : ", rule ") + std::to_string(rule) + " x" +
                    std::to_string(n);
        }
        report.Add(kSection, "rules", Verdict::kInfo, "for this agent: " + list);
    }
    // The link is closed before the publish test, which opens its own connection with the same
    // credentials.
    link.Close();

    // Nothing comes back when any step of the test connection failed, so connection trouble here
    // is reported as unconfirmed, not as a failure.
    const std::optional<bool> may_publish = MayPublish(state);
    if (!may_publish) {
        report.AddUnconfirmed(kSection, "publish", "not told: the test message did not go",
                              "run it again");
    } else if (*may_publish) {
        report.Add(kSection, "publish", Verdict::kWarn,
                   "allowed: this workstation could send forged events to every desk; give its "
                   "user publish: { deny: \">\" } (docs/NATS.md)");
    } else {
        report.Add(kSection, "publish", Verdict::kOk, "refused by the broker, as it should be");
    }
}

}  // namespace daduzo::check
