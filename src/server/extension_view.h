#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "server/agent_table.h"
#include "server/channel_table.h"
#include "server/telephony.h"

namespace daduzo::server {

// An extension's picture and, for the history, which call it shows (the
// agent's leg of it; empty when none).
struct ExtensionState {
    ExtensionView view;
    std::string call_leg;
    std::int64_t logged_since = 0;  // epoch seconds of the login shown
};

// The picture of extension `ramal`, whose agent (logged in there, or the last
// one seen there; null for none) is `agent`, worked out from the channels alone,
// so that live events and a status reload give the same answer:
//
// - the agent's leg of a call is Local/<agent>@agentes-…;2 (a queue call) or
//   Local/<agent>@agentes-dial-…;2 (the agent's own), running AgentRequest;
//   its caller number is the other party's, its DADUZO_DNIS the DAC, and its
//   ;1 half knows the queue;
// - with the login channel in the leg's bridge, the call is connected, on
//   music when the login channel holds it (the hold key);
// - a leg bridged with others but not the agent went on without the agent (a
//   completed transfer): the call is no longer the agent's;
// - a leg waiting alone rings until the login channel first joins it (the
//   leg's `answered`), except the agent's own call, which is being placed;
// - once answered, with the login channel in another basic bridge, the agent
//   consults whoever is there; back in the agent pool's holding bridge, the
//   agent has no call.
ExtensionState StateOf(std::string_view ramal, const AgentInfo* agent,
                       const ChannelTable& channels);

// The queue-call and own-call legs of an agent are named after these.
std::string QueueLegPrefix(std::string_view agent);
std::string DialLegPrefix(std::string_view agent);

}  // namespace daduzo::server
