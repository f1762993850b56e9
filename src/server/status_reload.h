#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "server/action_tracker.h"
#include "server/telephony_state.h"

namespace daduzo::server {

// What a reload read: the status lists, and when Asterisk last started
// (epoch seconds; 0 when it did not say).
struct ReloadResult {
    bool ok = false;
    std::string failure;  // which list did not come, when !ok
    StatusLists lists;
    std::int64_t started = 0;
};

// Reads Asterisk's picture after a (re)connection: CoreStatus, then the
// lists Agents, QueueStatus, BridgeList and CoreShowChannels, then the
// answering mode (Getvar DADUZO_ATENDE) of every login channel, one action
// after the other. `done` is called once, on the telephony thread.
void ReadStatus(ActionTracker& tracker, std::function<void(ReloadResult)> done);

// "2026-12-13" and "13:06:08" in the server's local time -> epoch seconds; 0
// when they do not read.
std::int64_t LocalEpoch(const std::string& date, const std::string& time);

}  // namespace daduzo::server
