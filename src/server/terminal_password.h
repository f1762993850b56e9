#pragma once

#include <optional>
#include <ostream>
#include <string>

namespace daduzo::server {

// An agent's new password for the admin commands: DADUZO_AGENT_PASSWORD when
// it is set, else asked twice on the terminal (/dev/tty) without echo. nullopt
// after a message on `err` when neither gives one.
std::optional<std::string> AgentPasswordFromEnvironmentOrTerminal(const std::string& code,
                                                                  std::ostream& err);

}  // namespace daduzo::server
