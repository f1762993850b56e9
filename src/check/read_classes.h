#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "check/check_report.h"
#include "core/agent_state.h"

// What an AMI session heard, and the verdict on the user's read classes.
namespace daduzo::check {

// An agent's login from a phone, as the dialplan event tells it.
struct Login {
    std::string agent;   // AppData of AgentLogin
    std::string caller;  // the phone's caller number
};

// Counts of what arrived while connected.
struct Heard {
    using Clock = std::chrono::steady_clock;

    int messages = 0;
    bool pong = false;
    std::map<std::string, int> events;
    std::map<std::string, int> classes;
    std::map<int, int> rules;
    std::vector<Login> logins;
    std::optional<Clock::time_point> first_channel;
    // How long before the end of listening the first new channel was seen: a
    // real server runs the dialplan for it within milliseconds.
    std::optional<std::chrono::milliseconds> channel_lead;
};

// Where the agent stands in the queues, by its state interface Agent:<code>
// in QueueStatus (an action any logged-in user may send, whose answer no
// event filter touches).
struct Seat {
    enum class Kind { kUnknown, kNoMember, kLoggedOut, kLoggedIn } kind = Kind::kUnknown;
    std::string why;  // for kUnknown: what the server said, or that it did not answer
};

// Reports the ping, the events and whether the read classes the rules need
// (call, dialplan, user) arrived, are missing, or could not be confirmed.
// `before` and `after` are where the agent stood in the queues at the start
// and at the end of the listening.
void ReportHeard(const Heard& heard, const AgentState& state, const Seat& before, const Seat& after,
                 std::chrono::milliseconds listen, Report& report);

}  // namespace daduzo::check
