#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace daduzo::testing {

// daduzo-server as an administrator runs it, in a child process: its
// database provisioned with the admin commands, serving on `address` (the
// test's Asterisk's) at a port chosen once, so that a restart keeps it.
//
// Not thread-safe; the test's thread only.
class ServerProcess {
  public:
    // `folder` holds the database and the log; `phone` is --phone.
    ServerProcess(std::filesystem::path folder, std::string address, std::string phone);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Agent 1001 (Ana Souza, password 1234) for suporte and vendas; pause
    // reasons 1 Almoço, 2 Café. False, with the commands' words, on failure.
    bool Provision(std::string* why);
    // Starts serving and waits until it says it listens; false (with its last
    // words) otherwise.
    bool Start(std::string* why);
    // SIGTERM; the exit status (128 + signal when it had to be killed).
    int Stop();

    std::uint16_t port() const { return port_; }
    std::string Log() const;

  private:
    std::filesystem::path folder_;
    std::string address_;
    std::string phone_;
    std::uint16_t port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace daduzo::testing
