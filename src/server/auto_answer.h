#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "core/clock.h"
#include "server/action_tracker.h"
#include "server/extension_view.h"
#include "server/telephony_state.h"

namespace daduzo::server {

// Presses "#" on the login channel for the agents the server logged in with
// AGENTACKCALL=yes: on every ringing call while the agent is in automatic
// mode, and on the agent's own calls in either mode (the agent asked for
// them). The agent pool takes the key only once it alerts the agent, which
// may be a moment after the queue's AgentCalled, so the key is pressed again
// every `kRepeat` until the call is answered or gone (at most kMaxPresses).
//
// Telephony thread only.
class AutoAnswer {
  public:
    static constexpr std::chrono::milliseconds kRepeat{300};
    static constexpr int kMaxPresses = 30;

    AutoAnswer(ActionTracker& tracker, const Clock& clock) : tracker_(tracker), clock_(clock) {}

    // Looks at every extension's picture; presses where due. Returns how many
    // keys it sent.
    int Check(const TelephonyState& state, const std::map<std::string, ExtensionState>& pictures);

  private:
    struct Pressing {
        TimePoint last{};
        int presses = 0;
    };
    bool Waits(const TelephonyState& state, const ExtensionState& picture) const;

    ActionTracker& tracker_;
    const Clock& clock_;
    std::map<std::string, Pressing> legs_;  // by the call's leg
};

}  // namespace daduzo::server
