#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace daduzo::testing {

struct ProgramOutcome {
    int exit_code = -1;  // 128 + signal when killed
    std::string out;
    std::string err;
    bool finished = false;  // false: killed at the deadline
};

// Runs `program` with `args` as a process in a session of its own (so it has
// no controlling terminal), with the environment plus `env` (an empty value
// removes a variable), feeding `input` on stdin; killed at the deadline.
ProgramOutcome RunProgram(const std::string& program, const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& env = {},
                          const std::string& input = "",
                          std::chrono::seconds deadline = std::chrono::seconds(30));

}  // namespace daduzo::testing
