#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "check/check_report.h"
#include "core/agent_state.h"

namespace daduzo::check {

struct AmiTarget {
    std::string host;  // Serv, unless the administrator names another
    std::uint16_t port = 5038;
    std::chrono::milliseconds listen{5000};
};

// Connects to the manager interface, logs in as the program does (reporting
// the server's own words when it refuses), pings, listens for a while, counts
// the events by kind and by read class, tells which rules they would have
// fired and whether the classes seen cover the rules, then logs off. Sends
// only Login, Ping and Logoff. Blocks its caller for about `listen` plus the
// time limits of each step.
void CheckAmi(const AgentState& state, const AmiTarget& target, Report& report);

}  // namespace daduzo::check
