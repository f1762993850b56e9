#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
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

// A program started as RunProgram starts one (found on PATH too), in `cwd`,
// and left to run while the test goes on: its stdout and stderr go to one
// file, read at any time. Killed, if it still runs, when this ends.
class StartedProgram {
  public:
    StartedProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::map<std::string, std::string>& env, const std::filesystem::path& cwd);
    ~StartedProgram();
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    // False once it has ended (or never started); never blocks.
    bool Running();
    // Its exit status once ended by itself; -1 before, or when killed.
    int ExitCode() const { return exit_code_; }
    // SIGTERM, and waits for its end.
    void Terminate();
    std::string Output() const;

  private:
    std::filesystem::path output_;
    pid_t pid_ = -1;
    bool started_ = false;
    bool ended_ = false;
    int exit_code_ = -1;
};

}  // namespace daduzo::testing
