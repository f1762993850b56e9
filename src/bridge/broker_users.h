#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/agent_state.h"

namespace daduzo {

// Entries of nats-server's "authorization { users = [...] }" block, so that
// the broker itself keeps each workstation to its own events.
//
// User names and passwords are written quoted; one holding '"', '\' or a
// control character is refused with std::invalid_argument, as the client
// library sends them to the broker unescaped and the broker would refuse the
// connection.

// What a workstation may read: the subjects of its extension and its channel,
// those of each agent code that may work there (the desktop subscribes to the
// code of whoever logs in), the queue subject and the bridge's news.
std::vector<std::string> WorkstationSubjects(const AgentState& desk,
                                             const std::vector<std::string>& agent_codes);

// A user that may read `subjects` and publish nothing.
std::string WorkstationUser(std::string_view user, std::string_view password,
                            const std::vector<std::string>& subjects);

// The bridge's user: publishes under daduzo.> and reads nothing.
std::string BridgeUser(std::string_view user, std::string_view password);

// The block that lists `users` (entries made by the functions above).
std::string AuthorizationBlock(const std::vector<std::string>& users);

}  // namespace daduzo
