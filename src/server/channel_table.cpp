/*
 * Keeps the channels and the bridges in two maps that refer to each other by name: each channel
 * stores its bridge id, and each bridge stores its members' names. Apply takes live events and
 * Load takes a status list. Both make every bridge change through Enter and Leave, which keep the
 * two sides in step and drop a bridge when its last member leaves.
 */
#include "server/channel_table.h"

namespace daduzo::server {

namespace {

std::string Prefixed(std::string_view prefix, std::string_view name) {
    std::string out(prefix);
    out += name;
    return out;
}

}  // namespace

void ChannelTable::Apply(const AmiMessage& event, std::int64_t now) {
    const std::string& name = event.Event();
    const std::string& channel = event.Get("Channel");
    // try_emplace keeps an existing entry, so a repeated Newchannel does not reset the channel's
    // created time.
    if (SameName(name, "Newchannel") && !channel.empty()) {
        auto [it, added] = channels_.try_emplace(channel);
        if (added) {
            it->second.name = channel;
            it->second.created = now;
        }
    } else if (SameName(name, "Hangup")) {
        // The return skips the snapshot update, so a Hangup never brings its channel back.
        Remove(channel);
        return;
    }
    // An event may carry two snapshots: the channel's own and, under Dest-prefixed keys, a second
    // channel's. Each snapshot refreshes a channel that is already known, and snapshots of unknown
    // channels are ignored.
    for (std::string_view prefix : {"", "Dest"}) {
        if (!event.Has(Prefixed(prefix, "Uniqueid"))) continue;
        if (ChannelInfo* c = Find(event.Get(Prefixed(prefix, "Channel"))))
            Update(*c, event, prefix);
    }
    ChannelInfo* c = Find(channel);
    if (SameName(name, "BridgeEnter")) {
        if (c) Enter(*c, event.Get("BridgeUniqueid"), event.Get("BridgeType"));
    } else if (SameName(name, "BridgeLeave")) {
        // A BridgeLeave naming a bridge the channel has already left, for example after a later
        // BridgeEnter moved it, is ignored.
        if (c && c->bridge == event.Get("BridgeUniqueid")) Leave(*c);
    } else if (SameName(name, "BridgeDestroy")) {
        const auto it = bridges_.find(event.Get("BridgeUniqueid"));
        if (it == bridges_.end()) return;
        for (const auto& member : it->second.members) {
            if (ChannelInfo* m = Find(member)) m->bridge.clear();
        }
        bridges_.erase(it);
    } else if (SameName(name, "Hold") || SameName(name, "Unhold")) {
        if (c) c->held = SameName(name, "Hold");
    } else if (SameName(name, "QueueCallerJoin")) {
        if (c) c->queue = event.Get("Queue");
    } else if (SameName(name, "AgentCalled")) {
        // AgentCalled names the member's ringing leg as DestChannel, so the queue is stored on
        // that leg.
        if (ChannelInfo* leg = Find(event.Get("DestChannel"))) leg->queue = event.Get("Queue");
    }
}

void ChannelTable::Update(ChannelInfo& c, const AmiMessage& event, std::string_view prefix) {
    // Asterisk's placeholder for a number not known yet.
    const std::string& number = event.Get(Prefixed(prefix, "CallerIDNum"));
    c.caller_num = number == "<unknown>" ? std::string() : number;
    c.context = event.Get(Prefixed(prefix, "Context"));
    c.exten = event.Get(Prefixed(prefix, "Exten"));
    const std::string dnis = event.Variable("DADUZO_DNIS", prefix);
    // An event without the variable keeps the DNIS already known.
    if (!dnis.empty()) c.dnis = dnis;
}

void ChannelTable::Enter(ChannelInfo& c, const std::string& bridge, const std::string& type) {
    // Leaving the old bridge first keeps each channel in at most one bridge's member set.
    if (!c.bridge.empty()) Leave(c);
    c.bridge = bridge;
    BridgeInfo& b = bridges_[bridge];
    // An empty type keeps the type seen before.
    if (!type.empty()) b.type = type;
    b.members.insert(c.name);
    // Back in a holding bridge, a channel holds no call any more (a completed
    // transfer says no Unhold).
    if (!b.type.empty() && b.type != "basic") c.held = false;
}

void ChannelTable::Leave(ChannelInfo& c) {
    const auto it = bridges_.find(c.bridge);
    if (it != bridges_.end()) {
        it->second.members.erase(c.name);
        if (it->second.members.empty()) bridges_.erase(it);
    }
    c.bridge.clear();
}

void ChannelTable::Remove(const std::string& name) {
    const auto it = channels_.find(name);
    if (it == channels_.end()) return;
    Leave(it->second);
    channels_.erase(it);
}

void ChannelTable::Load(std::vector<ChannelInfo> channels,
                        const std::map<std::string, std::string>& bridge_types) {
    channels_.clear();
    bridges_.clear();
    for (auto& c : channels) {
        std::string bridge = std::move(c.bridge);
        // The bridge is cleared before Enter so that Enter does not try to leave a bridge that is
        // not in bridges_ yet.
        c.bridge.clear();
        const std::string name = c.name;
        ChannelInfo& stored = channels_[name] = std::move(c);
        if (bridge.empty()) continue;
        const auto type = bridge_types.find(bridge);
        Enter(stored, bridge, type != bridge_types.end() ? type->second : "basic");
    }
}

const ChannelInfo* ChannelTable::Find(std::string_view name) const {
    const auto it = channels_.find(name);
    return it == channels_.end() ? nullptr : &it->second;
}

ChannelInfo* ChannelTable::Find(std::string_view name) {
    const auto it = channels_.find(name);
    return it == channels_.end() ? nullptr : &it->second;
}

const BridgeInfo* ChannelTable::Bridge(std::string_view id) const {
    const auto it = bridges_.find(id);
    return it == bridges_.end() ? nullptr : &it->second;
}

std::vector<const ChannelInfo*> ChannelTable::WithPrefix(std::string_view prefix) const {
    std::vector<const ChannelInfo*> out;
    // With the transparent comparator, lower_bound finds the first name not below the prefix. All
    // names that share the prefix follow it in order, so the loop stops at the first name that
    // does not match.
    for (auto it = channels_.lower_bound(prefix);
         it != channels_.end() && std::string_view(it->first).starts_with(prefix); ++it) {
        out.push_back(&it->second);
    }
    return out;
}

}  // namespace daduzo::server
