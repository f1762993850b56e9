#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "server/agent_table.h"
#include "server/ami_message.h"
#include "server/channel_table.h"
#include "server/extension_view.h"
#include "server/phone_template.h"

namespace daduzo::server {

// What the status lists said after a (re)connection, read into one value.
struct StatusLists {
    std::vector<AmiMessage> agents;    // Agents items
    std::vector<AmiMessage> queues;    // QueueStatus items (QueueParams, QueueMember, ...)
    std::vector<AmiMessage> channels;  // CoreShowChannels items
    std::vector<AmiMessage> bridges;   // BridgeList items
    // DADUZO_ATENDE of each login channel ("auto", "manual"; empty: a login
    // from the phone).
    std::map<std::string, std::string> answering;
};

// Everything the server knows of Asterisk: the channels and bridges, the
// agents with their queues and pauses, the callers waiting, and from them
// each extension's picture. Events and status lists in, pictures out; no I/O,
// no clock (the caller says what time it is).
//
// The telephony thread owns it.
class TelephonyState {
  public:
    explicit TelephonyState(PhoneTemplate phones);

    // One event of the stream.
    void Apply(const AmiMessage& event, std::int64_t now);

    // Replaces everything with what the status lists say. Applying the
    // events that came while they were read again afterwards brings the state
    // up to date (see ChannelTable).
    void Load(const StatusLists& lists, std::int64_t now);

    // Every extension with an agent logged in or last seen there.
    std::map<std::string, ExtensionState> Pictures() const;
    ExtensionState Picture(std::string_view ramal) const;
    const std::map<std::string, int>& Waiting() const { return agents_.Waiting(); }

    AgentTable& Agents() { return agents_; }
    const AgentTable& Agents() const { return agents_; }
    const ChannelTable& Channels() const { return channels_; }
    const PhoneTemplate& Phones() const { return phones_; }

    // The login channel of the agent logged in at `ramal`; empty when none.
    std::string LoginChannelAt(std::string_view ramal) const;
    // The agent logged in at `ramal`, if any.
    const AgentInfo* LoggedInAt(std::string_view ramal) const;
    // The agent's leg of the call it has (see extension_view.h); empty when none.
    std::string CallLeg(std::string_view agent) const;

  private:
    std::string RamalOfLogin(const AmiMessage& login) const;
    void LoadAgent(const AmiMessage& item, const StatusLists& lists, std::int64_t now);
    void MarkAnswered(const AmiMessage& bridge_enter, std::int64_t now);
    const AgentInfo* ShownAt(std::string_view ramal) const;

    PhoneTemplate phones_;
    ChannelTable channels_;
    AgentTable agents_;
    std::map<std::string, std::string, std::less<>> last_at_;  // ramal -> agent code
};

}  // namespace daduzo::server
