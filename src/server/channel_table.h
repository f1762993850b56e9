#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "server/ami_message.h"

namespace daduzo::server {

// What the server keeps of one Asterisk channel.
struct ChannelInfo {
    std::string name;
    std::string caller_num;  // CallerIDNum
    std::string context;
    std::string exten;
    std::string dnis;           // DADUZO_DNIS: the number the caller dialled
    std::string queue;          // the queue a caller waits in, or a member's leg rings for
    std::string bridge;         // the bridge it is in; empty when none
    bool held = false;          // it has put its bridge peers on hold
    std::int64_t created = 0;   // epoch seconds it was first seen
    std::int64_t answered = 0;  // an agent's leg: when the agent joined it (0: not yet)
};

struct BridgeInfo {
    std::string type;  // BridgeType: "basic", "agent_hold", ...
    std::set<std::string> members;
};

// The channels and bridges of Asterisk as the call-class events tell them
// (Newchannel, the channel snapshot every channel event carries, BridgeEnter
// and BridgeLeave, Hold and Unhold, Hangup), or as a status list gave them
// after a (re)connection. A channel is added only by Newchannel or a list: a
// late event of a channel already hung up must not bring it back. Applying an
// event twice changes nothing more, so the events that came while a list was
// being read can be applied again on top of it.
//
// Pure state, no I/O; the telephony thread owns it.
class ChannelTable {
  public:
    // Applies one event; `now` is the epoch second it is handled at.
    void Apply(const AmiMessage& event, std::int64_t now);

    // Replaces the table with a status list (CoreShowChannels items, and the
    // bridges' types from BridgeList).
    void Load(std::vector<ChannelInfo> channels,
              const std::map<std::string, std::string>& bridge_types);

    const ChannelInfo* Find(std::string_view name) const;
    ChannelInfo* Find(std::string_view name);
    const BridgeInfo* Bridge(std::string_view id) const;
    // Channels whose name begins with `prefix`, in name order.
    std::vector<const ChannelInfo*> WithPrefix(std::string_view prefix) const;
    std::size_t size() const { return channels_.size(); }

  private:
    void Update(ChannelInfo& c, const AmiMessage& event, std::string_view prefix);
    void Enter(ChannelInfo& c, const std::string& bridge, const std::string& type);
    void Leave(ChannelInfo& c);
    void Remove(const std::string& name);

    std::map<std::string, ChannelInfo, std::less<>> channels_;
    std::map<std::string, BridgeInfo, std::less<>> bridges_;
};

}  // namespace daduzo::server
