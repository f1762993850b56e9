#pragma once

#include <filesystem>
#include <string>

#include "check/check_report.h"
#include "core/agent_state.h"

namespace daduzo::check {

// What the configuration gives the later checks.
struct ConfigFacts {
    bool readable = false;
    AgentState state;             // as the program would fill it
    bool credentials_ok = false;  // both present and both decipher
    // UserNats/PassNats both decipher, or are both absent (a broker open to all).
    bool broker_credentials_ok = false;
};

// Reads config.ini as the program does and reports every key: its value (the
// secret never), what it means, whether the credentials decipher, and lines
// that look like settings but set nothing.
ConfigFacts CheckConfig(const std::filesystem::path& file, Report& report);

// Where daduzo-launch starts the program, and so where it reads config.ini.
std::filesystem::path UsualConfigPath();

}  // namespace daduzo::check
