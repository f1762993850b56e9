#pragma once

#include <functional>
#include <string_view>

#include "ami/ami_framer.h"
#include "ami/ami_rules.h"
#include "ami/status_service.h"
#include "core/activity_log.h"
#include "core/agent_state.h"
#include "core/clock.h"

namespace daduzo {

// What the event rules read and act on. All of it belongs to the
// user-interface thread, where the received blocks are handled.
struct AmiEventTargets {
    AgentState& state;
    ActivityLog& log;
    const Clock& clock;
    StatusService* service;  // may be null: rules 1 and 2 then do nothing
    // Sees each message before the rules; true when it was the link's own
    // business (the login reply, the server's Shutdown) and the rules skip it.
    std::function<bool(std::string_view message)> link = {};
};

// Frames one received block; logs every message under "AMI <=" (in log mode)
// and runs the rules on it, in order. A server that never ends its message is
// reported once in the log when the unfinished text is dropped.
void HandleAmiBlock(AmiFramer& framer, AmiRules& rules, const AmiEventTargets& targets,
                    std::string_view block);

// Runs the first matching rule's action on one message. Never throws: an error
// inside a rule (the web-service queries included) is swallowed.
void HandleAmiMessage(AmiRules& rules, const AmiEventTargets& targets, std::string_view message);

}  // namespace daduzo
