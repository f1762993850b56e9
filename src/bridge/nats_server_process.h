#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace daduzo {

// A TCP port of `address` that nothing listens on now.
std::uint16_t FreePort(const std::string& address);

// A nats-server (the Debian package's) run as a child process, for daduzo-sim's
// bridge mode and for tests. The port stays the same across Stop and Start,
// so the broker can be taken away and brought back.
class NatsServerProcess {
  public:
    // `config` is added to the server's configuration file (an authorization
    // block, for instance). Port 0: a free port of the address.
    explicit NatsServerProcess(std::string config = "", std::string address = "127.0.0.1",
                               std::uint16_t port = 0);
    ~NatsServerProcess();  // stops the server

    NatsServerProcess(const NatsServerProcess&) = delete;
    NatsServerProcess& operator=(const NatsServerProcess&) = delete;

    // Start returns once the server accepts connections; throws
    // std::runtime_error when it cannot start (its log is named).
    void Start();
    void Stop();
    bool running() const { return pid_ > 0; }

    std::uint16_t port() const { return port_; }
    std::string url() const { return "nats://" + address_ + ":" + std::to_string(port_); }
    pid_t pid() const { return pid_; }

  private:
    std::string config_;
    std::string address_;
    std::filesystem::path dir_;
    std::uint16_t port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace daduzo
