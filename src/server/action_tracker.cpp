/*
 * Sends AMI actions under ActionIDs of its own and matches what comes back. Send writes a safe
 * action and records a pending entry with its deadline; Take fills that entry from the Response
 * and, for a successful list, from the events up to EventList Complete; Finish removes the entry
 * before calling done. Tick and LinkLost end entries as unanswered.
 */
#include "server/action_tracker.h"

namespace daduzo::server {

namespace {

bool HasLineBreak(const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
}

}  // namespace

bool AmiAction::Safe() const {
    if (name.empty() || HasLineBreak(name)) return false;
    for (const auto& [header, value] : headers) {
        if (header.empty() || HasLineBreak(header) || HasLineBreak(value)) return false;
    }
    return true;
}

std::vector<std::string> AmiAction::Lines(const std::string& action_id) const {
    std::vector<std::string> lines;
    lines.reserve(headers.size() + 3);
    lines.push_back("Action: " + name);
    lines.push_back("ActionID: " + action_id);
    for (const auto& [header, value] : headers) lines.push_back(header + ": " + value);
    lines.emplace_back();
    return lines;
}

std::string ActionReply::Message() const {
    if (!answered) return "o Asterisk não respondeu";
    const std::string& m = response.Get("Message");
    return m.empty() ? response.Response() : m;
}

ActionTracker::ActionTracker(Writer writer, const Clock& clock)
    : writer_(std::move(writer)), clock_(clock) {}

std::string ActionTracker::Send(const AmiAction& action, Done done, bool list,
                                std::chrono::milliseconds timeout) {
    const std::string id = "daduzo-" + std::to_string(++next_id_);
    // A refused action is never recorded and its done runs before Send returns; only an unsafe one
    // gets a Message, so a failed write reads as no answer.
    if (!action.Safe() || !writer_(action.Lines(id))) {
        ActionReply none;
        if (!action.Safe()) none.response.Add("Message", "valor inválido na ação");
        done(std::move(none));
        return id;
    }
    pending_[id] = Awaited{std::move(done), list, clock_.now() + timeout, {}};
    return id;
}

bool ActionTracker::Take(const AmiMessage& message) {
    const std::string& id = message.ActionId();
    if (id.empty()) return false;
    const auto it = pending_.find(id);
    if (it == pending_.end()) return false;
    Awaited& p = it->second;
    if (!message.Response().empty()) {
        p.reply.answered = true;
        p.reply.response = message;
        // A list follows a successful response only.
        if (!p.list || !SameName(message.Response(), "Success")) Finish(it);
        return true;
    }
    if (!p.reply.answered) return false;  // an event carrying the id, not our reply
    if (SameName(message.Get("EventList"), "Complete")) {
        Finish(it);
    } else {
        p.reply.items.push_back(message);
    }
    return true;
}

void ActionTracker::Tick() {
    const TimePoint now = clock_.now();
    for (auto it = pending_.begin(); it != pending_.end();) {
        // The next iterator is taken first because Finish erases the current entry.
        auto next = std::next(it);
        if (it->second.deadline <= now) {
            it->second.reply.answered = false;
            Finish(it);
        }
        it = next;
    }
}

void ActionTracker::LinkLost() {
    // Moving the map out first means actions sent from a done callback land in the new pending_
    // and are not ended by this loop.
    auto pending = std::move(pending_);
    pending_.clear();
    for (auto& [id, p] : pending) {
        p.reply.answered = false;
        p.done(std::move(p.reply));
    }
}

void ActionTracker::Finish(std::map<std::string, Awaited>::iterator it) {
    // Erasing before done runs lets the callback send further actions or see InFlight without this
    // one.
    Awaited p = std::move(it->second);
    pending_.erase(it);
    p.done(std::move(p.reply));
}

}  // namespace daduzo::server
