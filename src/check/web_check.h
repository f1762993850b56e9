#pragma once

#include <string>

#include "check/check_report.h"
#include "core/agent_state.h"

namespace daduzo::check {

// Asks the web service's read-only scripts (status, pending queues, pause
// reasons, the agent's queues and name, the call list) for the configured
// extension, as the program asks them, and reports whether each answered and
// whether its answer reads. Never calls a script that changes anything.
// `agent` names the agent for the agent's scripts; empty: the agent the
// status answer names. Blocks for at most the web time limits per script.
// Returns the agent checked, empty when none.
std::string CheckWeb(const AgentState& state, std::string agent, Report& report);

}  // namespace daduzo::check
