/*
 * Keeps the agent and queue state the server learns from AMI events, keyed by agent code. Apply
 * sorts each event by name: login and logoff change an agent's login fields, caller join and leave
 * set a queue's waiting count, and member events either remove a membership or go through
 * SetMembership. LoadMember feeds QueueStatus items into the same SetMembership, so both sources
 * keep pause times the same way. Agent creates an entry on first mention, while Find and
 * ByLoginChannel only look.
 */
#include "server/agent_table.h"

#include <algorithm>
#include <charconv>

namespace daduzo::server {

namespace {

// Empty or unparsable text leaves n at 0, so a missing Count or LastPause reads as 0.
std::int64_t Number(const std::string& text) {
    std::int64_t n = 0;
    std::from_chars(text.data(), text.data() + text.size(), n);
    return n;
}

}  // namespace

std::string AgentTable::AgentOfInterface(std::string_view interface) {
    constexpr std::string_view kPrefix = "Local/", kSuffix = "@agentes", kNoOptimise = "/n";
    // The "/n" suffix is dropped first, so "Local/1001@agentes/n" and "Local/1001@agentes" both
    // give "1001".
    if (interface.ends_with(kNoOptimise)) interface.remove_suffix(kNoOptimise.size());
    if (!interface.starts_with(kPrefix) || !interface.ends_with(kSuffix)) return {};
    interface.remove_prefix(kPrefix.size());
    interface.remove_suffix(kSuffix.size());
    return std::string(interface);
}

std::optional<std::string> AgentTable::Apply(const AmiMessage& event, std::int64_t now,
                                             const RamalOf& ramal_of) {
    const std::string& name = event.Event();
    if (SameName(name, "AgentLogin")) {
        // An agent not known yet is created here by Agent.
        AgentInfo& a = Agent(event.Get("Agent"));
        a.login_channel = event.Get("Channel");
        a.logged_since = now;
        const std::string ramal = ramal_of(event);
        // An empty result keeps the earlier ramal, so the field still holds the last extension
        // used.
        if (!ramal.empty()) a.ramal = ramal;
        return a.code;
    }
    if (SameName(name, "AgentLogoff")) {
        AgentInfo& a = Agent(event.Get("Agent"));
        a.login_channel.clear();
        a.logged_since = 0;
        a.server_acks = false;
        return a.code;
    }
    if (SameName(name, "QueueCallerJoin") || SameName(name, "QueueCallerLeave")) {
        // Count is taken as the queue's whole waiting total, not added to the old value.
        waiting_[event.Get("Queue")] = static_cast<int>(Number(event.Get("Count")));
        return std::nullopt;
    }
    const bool added = SameName(name, "QueueMemberAdded");
    const bool removed = SameName(name, "QueueMemberRemoved");
    if (!added && !removed && !SameName(name, "QueueMemberPause") &&
        !SameName(name, "QueueMemberStatus")) {
        return std::nullopt;
    }
    const std::string code = AgentOfInterface(event.Get("Interface"));
    // Members whose interface is not an agent's are ignored and report no agent.
    if (code.empty()) return std::nullopt;
    AgentInfo& a = Agent(code);
    if (removed) {
        std::erase_if(a.queues, [&](const Membership& m) { return m.queue == event.Get("Queue"); });
    } else {
        SetMembership(a, event, now);
    }
    return code;
}

// A member event or a QueueMember list item: Paused, PausedReason and
// LastPause (the epoch the current pause began).
void AgentTable::SetMembership(AgentInfo& a, const AmiMessage& event, std::int64_t now) {
    const std::string& queue = event.Get("Queue");
    auto it = std::find_if(a.queues.begin(), a.queues.end(),
                           [&](const Membership& m) { return m.queue == queue; });
    // A new membership goes at the end, which keeps the queues in join order.
    if (it == a.queues.end()) {
        a.queues.emplace_back().queue = queue;
        it = a.queues.end() - 1;
    }
    // Member events carry Interface, while QueueStatus items carry Location instead.
    const std::string& interface =
        event.Has("Interface") ? event.Get("Interface") : event.Get("Location");
    if (!interface.empty()) it->interface = interface;
    const bool paused = event.Get("Paused") == "1";
    const std::int64_t last = Number(event.Get("LastPause"));
    // since is set only when a pause begins or its reason changes, taken from LastPause when
    // positive and else from now; an event that repeats the same pause keeps the original since.
    if (paused && (!it->paused || it->reason != event.Get("PausedReason"))) {
        it->since = last > 0 ? last : now;
    }
    it->paused = paused;
    it->reason = paused ? event.Get("PausedReason") : "";
    if (!paused) it->since = 0;
}

void AgentTable::LoadMember(const AmiMessage& item, std::int64_t now) {
    const std::string code = AgentOfInterface(item.Get("Location"));
    if (!code.empty()) SetMembership(Agent(code), item, now);
}

std::string AgentTable::InterfaceOf(const AgentInfo& a) {
    for (const Membership& m : a.queues) {
        if (!m.interface.empty()) return m.interface;
    }
    return Interface(a.code);
}

AgentInfo& AgentTable::Agent(const std::string& code) {
    // operator[] creates a default entry, and setting code on every call gives a new entry its
    // key.
    AgentInfo& a = agents_[code];
    a.code = code;
    return a;
}

const AgentInfo* AgentTable::Find(std::string_view code) const {
    const auto it = agents_.find(code);
    return it == agents_.end() ? nullptr : &it->second;
}

AgentInfo* AgentTable::ByLoginChannel(std::string_view channel) {
    // Logged-off agents have an empty login_channel, so an empty channel must match none of them.
    if (channel.empty()) return nullptr;
    for (auto& [code, a] : agents_) {
        if (a.login_channel == channel) return &a;
    }
    return nullptr;
}

}  // namespace daduzo::server
