/*
 * Drives a TelephonyCore with no socket. The constructor wires the core's dependencies to memory:
 * written actions go into written_, posted work into posted_, published views and waiting counts
 * into public fields, and log lines into log. Tests replay the captured transcript through Feed,
 * answer written actions in order with AnswerReload, Answer or AnswerAll, and read what was
 * written with Take. written_ has two cursors, answered_ and taken_, that move independently, so
 * answering an action never hides it from Take. Posted work runs only inside RunPosted, which Feed
 * and AnswerAll call.
 */
#include "core_harness.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace daduzo::testing {

using server::AmiMessage;

// The clock starts at a fixed instant so that every run is the same, and Feed only moves it
// forward from there.
CoreHarness::CoreHarness() : transcript_(ReadTranscript(DADUZO_TELEPHONY_DATA "/agent_day.ami")) {
    directory_.SetAgent({"1001", "Ana Souza", {"suporte", "vendas"}});
    clock_.set(std::chrono::system_clock::from_time_t(1797170000));
    server::TelephonyCore::Deps deps{
        directory_,
        clock_,
        [this](const std::vector<std::string>& lines) {
            // Joins the lines with CRLF and parses them back, so tests inspect actions as
            // messages; returning true reports every write as done.
            std::string text;
            for (const auto& line : lines) text += line + "\r\n";
            written_.push_back(AmiMessage::FromText(text));
            return true;
        },
        [this](std::function<void()> fn) { posted_.push_back(std::move(fn)); },
        [this](const std::map<std::string, server::ExtensionView>& changed,
               const std::map<std::string, int>& w) {
            // Only changed extensions are merged, so published keeps the last view of every
            // extension reported so far; waiting is replaced whole.
            for (const auto& [ramal, view] : changed) published[ramal] = view;
            waiting = w;
        },
        [this](const std::string& line) { log.push_back(line); }};
    // This phone template is the one that makes kLogin's channel name belong to extension 2001.
    core_ = std::make_unique<server::TelephonyCore>(
        std::move(deps), server::PhoneTemplate("Local/{ramal}@telefones"));
}

const TranscriptSection& CoreHarness::Section(const std::string& kind,
                                              const std::string& step) const {
    for (const auto& s : transcript_) {
        if (s.kind == kind && s.step == step) return s;
    }
    // Throws, so a misspelled step fails the test instead of yielding an empty section.
    throw std::runtime_error("no section " + kind + " " + step);
}

// Each events section is fed in transcript order up to and including `step`; if `step` never
// matches, every events section is fed. The final Take discards all the writes, so the test sees
// only what it causes itself.
void CoreHarness::LoadAt(const std::string& step) {
    core_->LinkUp();
    AnswerReload("start");
    for (const auto& s : transcript_) {
        if (s.kind != "events") continue;
        Feed(s.step);
        if (s.step == step) break;
    }
    Take();
}

void CoreHarness::AnswerReload(const std::string& step, const std::string& started,
                               const Edit& edit) {
    const auto& items = Section("lists", step).messages;
    // The bound is read again on every pass, because Deliver can make the core write more actions
    // that this same loop then answers.
    while (answered_ < written_.size()) {
        const AmiMessage action = written_[answered_++];
        const std::string id = action.ActionId();
        const std::string& name = action.Get("Action");
        AmiMessage reply;
        reply.Add("Response", "Success");
        reply.Add("ActionID", id);
        // The startup time comes from `started`, so tests can make Asterisk look restarted by
        // passing a different time.
        if (name == "CoreStatus") {
            reply.Add("CoreStartupDate", "2026-12-13");
            reply.Add("CoreStartupTime", started);
            Deliver(reply);
            continue;
        }
        // Every Getvar gets DADUZO_ATENDE = manual, whatever variable it asked for.
        if (name == "Getvar") {
            reply.Add("Variable", "DADUZO_ATENDE");
            reply.Add("Value", "manual");
            Deliver(reply);
            continue;
        }
        // Maps each list action to the event-name prefix of its items.
        const std::map<std::string, std::string> item_of = {
            {"Agents", "Agents"},
            {"QueueStatus", "Queue"},
            {"BridgeList", "BridgeListItem"},
            {"CoreShowChannels", "CoreShowChannel"}};
        const auto list = item_of.find(name);
        if (list == item_of.end()) {  // an announcement, say
            Deliver(reply);
            continue;
        }
        reply.Add("EventList", "start");
        Deliver(reply);
        for (const auto& item : items) {
            const std::string& e = item.Event();
            // Items are picked by prefix. For QueueStatus, an item named QueueMember starts with
            // "Queue" and is sent, while QueueStatusComplete ends with "Complete" and is skipped,
            // because a fresh terminator is built below.
            if (!e.starts_with(list->second) || e.ends_with("Complete")) continue;
            AmiMessage copy;
            for (const auto& [h, v] : item.Headers()) {
                // The captured ActionID is dropped and the current one is appended, so the core
                // ties the item to this request.
                if (h == "ActionID") continue;
                const auto value = edit ? edit(item, h, v) : std::optional<std::string>(v);
                if (value) copy.Add(h, *value);
            }
            copy.Add("ActionID", id);
            Deliver(copy);
        }
        // Closes each list with its own Complete event carrying the request's ActionID.
        AmiMessage complete;
        complete.Add("Event", name + "Complete");
        complete.Add("ActionID", id);
        complete.Add("EventList", "Complete");
        Deliver(complete);
    }
}

// The clock follows the capture: Asterisk's own instants in the events
// (a pause's start, a login's) are never ahead of the server's now.
void CoreHarness::Feed(const std::string& step) {
    // atoll stops at the first non-digit and gives 0 for a missing header. A Uniqueid with a dot
    // therefore counts only its part before the dot, and max ignores the zeros.
    std::int64_t latest = 0;
    for (const auto& m : Section("events", step).messages) {
        for (const char* header : {"LastPause", "LoggedInTime", "LoginTime", "Uniqueid"}) {
            latest = std::max<std::int64_t>(latest, std::atoll(m.Get(header).c_str()));
        }
    }
    const auto at = std::chrono::system_clock::from_time_t(latest);
    // The clock is never moved backwards.
    if (at > clock_.now()) clock_.set(at);
    for (const auto& m : Section("events", step).messages) {
        // Events in a step come 10 ms apart, so their instants are distinct and in order.
        clock_.advance(std::chrono::milliseconds(10));
        Deliver(m);
    }
    // Work posted by the events runs only once the whole step is in.
    RunPosted();
}

void CoreHarness::RunPosted() {
    // Also runs work that is posted while posted work runs.
    while (!posted_.empty()) {
        auto fn = std::move(posted_.front());
        posted_.pop_front();
        fn();
    }
}

// Returns only what was written since the previous Take, whether or not it was answered.
std::vector<AmiMessage> CoreHarness::Take() {
    std::vector<AmiMessage> out(written_.begin() + static_cast<std::ptrdiff_t>(taken_),
                                written_.end());
    taken_ = written_.size();
    return out;
}

// DaduzoUpdate announcements get a plain Success, so the next Answer lands on a real action.
bool CoreHarness::AnswerAnnouncements() {
    while (answered_ < written_.size() && written_[answered_].Get("UserEvent") == "DaduzoUpdate") {
        AmiMessage ok;
        ok.Add("Response", "Success");
        ok.Add("ActionID", written_[answered_++].ActionId());
        Deliver(ok);
    }
    // True when a non-announcement action still waits for its answer.
    return answered_ < written_.size();
}

void CoreHarness::Answer(const std::string& response, const std::string& message) {
    // On failure, the ASSERT returns from Answer without touching written_.
    ASSERT_TRUE(AnswerAnnouncements()) << "no action waits for an answer";
    AmiMessage reply;
    reply.Add("Response", response);
    reply.Add("ActionID", written_[answered_++].ActionId());
    if (!message.empty()) reply.Add("Message", message);
    Deliver(reply);
}

// Each Success can lead the core, directly or through posted work, to write the next action, so
// the loop keeps going until only announcements were left.
void CoreHarness::AnswerAll() {
    while (AnswerAnnouncements()) {
        Answer("Success");
        RunPosted();
    }
}

// For example, "2001" for an extension's change or "fila" for the waiting line.
std::vector<std::string> CoreHarness::Updates(const std::vector<AmiMessage>& actions) {
    std::vector<std::string> out;
    for (const auto& a : actions) {
        if (a.Get("UserEvent") == "DaduzoUpdate") out.push_back(a.Get("Header1"));
    }
    return out;
}

// Skips announcements and the reload's status reads, then renders each remaining action as its
// name followed by " Header: value" pairs without Action or ActionID, such as "Hangup Channel:
// Local/1001@agentes-00000002;2".
std::vector<std::string> CoreHarness::Names(const std::vector<AmiMessage>& actions) {
    std::vector<std::string> out;
    for (const auto& a : actions) {
        const std::string& name = a.Get("Action");
        if (a.Get("UserEvent") == "DaduzoUpdate" || name == "CoreStatus" || name == "Agents" ||
            name == "QueueStatus" || name == "BridgeList" || name == "CoreShowChannels" ||
            name == "Getvar") {
            continue;
        }
        std::string line = name;
        for (const auto& [h, v] : a.Headers()) {
            if (h != "Action" && h != "ActionID") line += " " + h + ": " + v;
        }
        out.push_back(line);
    }
    return out;
}

}  // namespace daduzo::testing
