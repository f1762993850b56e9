#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace daduzo::testing {

// A program (the built daduzo-bridge) run as a process, as a service manager
// would, with its standard output and error on a pipe the test reads. Only
// the variables given make its environment (and the sanitizers' settings of
// a sanitized run). Killed with SIGKILL at the end if still running.
class ProgramProcess {
  public:
    ProgramProcess(const std::string& program, std::vector<std::string> args,
                   std::vector<std::string> env);
    ~ProgramProcess();

    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    // Reads its output until it holds `text` (true), or it ends or `limit`
    // passes; with no limit, only what is there already.
    bool Says(const std::string& text,
              std::chrono::milliseconds limit = std::chrono::milliseconds(10000));
    // How many times `text` is in what it said so far, reading what is there.
    int Count(const std::string& text);
    // The time at which the output first held `text`; Says must have found it.
    std::chrono::steady_clock::time_point SaidAt(const std::string& text) const;
    // Sends `signal` and waits at most `limit` for the end: the exit status,
    // 128 + the signal that ended it, or -1 when it still runs then.
    int Stop(int signal, std::chrono::milliseconds limit = std::chrono::milliseconds(30000));
    // Waits at most `limit` for the end; -1 when it is still running then.
    int Wait(std::chrono::milliseconds limit = std::chrono::milliseconds(30000));
    void Kill();  // SIGKILL, and reaped
    bool running() const { return pid_ > 0; }
    const std::string& said() const { return said_; }

  private:
    void Read(int timeout_ms);

    pid_t pid_ = -1;
    int out_ = -1;
    std::string said_;
    // When each length of said_ was reached, to tell when a text first came.
    std::vector<std::pair<std::size_t, std::chrono::steady_clock::time_point>> arrivals_;
};

}  // namespace daduzo::testing
