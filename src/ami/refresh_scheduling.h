#pragma once

#include <string>

#include "ami/data_module.h"
#include "core/activity_log.h"
#include "core/agent_state.h"
#include "core/clock.h"
#include "core/main_view.h"

// The work of the refresh timer and the two clocks, one tick each. The data
// module's timers call these on the user-interface thread; errors from the
// web-service routines are left to the caller (the timer's error report).
namespace daduzo {

// Quiet time a refresh request waits for; a tick exactly this long after the
// latest request is still too early.
inline constexpr long long kRefreshQuietMillis = 500;

// Runs the requested status refresh once no request has come for more than
// the quiet time. The request is cleared before the refresh runs, so a request
// made during it leads to one more refresh.
void RunRequestedRefresh(AgentState& state, ActivityLog& log, const Clock& clock,
                         StatusService* service);

// A count of seconds as the clocks show it: s taken as a time of day, whole
// days dropped and hours folded into the minutes; at least two digits each
// ("01:05", "60:00", "125:00").
std::string FormatClockCount(long long seconds);

// One second of the call clock (BinaTempo in LNumeroTime).
void TickCallClock(AgentState& state, MainView& view);

// One second of the pause clock (PausaTempo in LNumeroSecundTime, after the
// pause reason's description).
void TickPauseClock(AgentState& state, MainView& view);

}  // namespace daduzo
