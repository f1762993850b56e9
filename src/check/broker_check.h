#pragma once

#include <chrono>

#include "check/check_report.h"
#include "core/agent_state.h"

namespace daduzo::check {

// For a workstation that reads its events from daduzo-bridge (Nats:=):
// connects to the broker as the program does (the broker's user check is its
// login), subscribes to the desk's subjects and reports each one the broker
// refuses, listens for a while and counts the events and the rules they would
// fire, reports daduzo-bridge's news of its AMI session (waiting up to three
// heartbeats for it), and checks that the user may not publish, by trying a
// subject that no desk reads. Blocks its caller for about `listen` plus the
// time limits.
void CheckBroker(const AgentState& state, std::chrono::milliseconds listen, Report& report);

}  // namespace daduzo::check
