#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace daduzo::testing {

// A real nats-server (the Debian package's) on 127.0.0.1 and a port of its
// own, started by the test. The port stays the same across Stop and Start,
// so a test can take the broker away and bring it back.
class NatsServer {
  public:
    // `config` is added to the server's configuration file (an authorization
    // block, for instance).
    explicit NatsServer(std::string config = "");
    ~NatsServer();

    NatsServer(const NatsServer&) = delete;
    NatsServer& operator=(const NatsServer&) = delete;

    // Start returns once the server accepts connections.
    void Start();
    void Stop();
    bool running() const { return pid_ > 0; }

    std::uint16_t port() const { return port_; }
    std::string url() const { return "nats://127.0.0.1:" + std::to_string(port_); }

  private:
    std::string config_;
    std::filesystem::path dir_;
    std::uint16_t port_ = 0;
    pid_t pid_ = -1;
};

// The permissions used by the tests and shown in docs/NATS.md: the bridge may
// publish under daduzo.>, each workstation may read its own subjects and the
// queue subject and publish nothing. Users "bridge" / "bridge-secret",
// "ws2001" / "secret-2001" (extension 2001, agent 1001, SIP/2001) and
// "ws2002" / "secret-2002" (extension 2002, agent 1002, SIP/2002).
std::string WorkstationPermissions();

}  // namespace daduzo::testing
