#pragma once

#include <optional>
#include <string>

#include "ami/status_service.h"
#include "core/activity_log.h"
#include "core/agent_state.h"
#include "core/clock.h"

// The work of the refresh timer and the two clocks, one tick each. The data
// module's timers call these on the user-interface thread; errors from the
// web-service routines are left to the caller (the timer's error report).
namespace daduzo {

// Quiet time a refresh request waits for; a tick exactly this long after the
// latest request is still too early.
inline constexpr long long kRefreshQuietMillis = 500;

// Longest a request waits while others keep coming (a busy call centre's queue
// events must not hold the agent's window back for minutes).
inline constexpr long long kRefreshMaxWaitMillis = 2000;

// Runs the requested status refresh once no request has come for more than
// the quiet time, or once the first request it serves is the longest wait old, and not
// while a refresh is still awaited. The request is cleared before the refresh
// is asked, so a request made meanwhile leads to one more refresh.
void RunRequestedRefresh(AgentState& state, ActivityLog& log, const Clock& clock,
                         StatusService* service);

// A count of seconds as the clocks show it: s taken as a time of day, whole
// days dropped and hours folded into the minutes; at least two digits each
// ("01:05", "60:00", "125:00").
std::string FormatClockCount(long long seconds);

// One second of the call clock: the text for LNumeroTime, or nullopt when the
// label is left alone.
std::optional<std::string> TickCallClock(AgentState& state);

// One second of the pause clock: the text for LNumeroSecundTime (the pause
// reason's description before the count), or nullopt when left alone.
std::optional<std::string> TickPauseClock(AgentState& state);

}  // namespace daduzo
