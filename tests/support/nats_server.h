#pragma once

#include <memory>
#include <string>
#include <vector>

#include "bridge/bridge.h"
#include "bridge/nats_server_process.h"
#include "core/agent_state.h"

namespace daduzo::testing {

// A real nats-server on 127.0.0.1 and a port of its own, started by the test.
using NatsServer = NatsServerProcess;

// The permissions used by the tests and shown in docs/NATS.md: the bridge may
// publish under daduzo.>, each workstation may read its own subjects, the
// queue subject and the bridge's, and publish nothing. Users "bridge" /
// "bridge-secret", "ws2001" / "secret-2001" (extension 2001, agent 1001,
// SIP/2001) and "ws2002" / "secret-2002" (extension 2002, agent 1002, SIP/2002).
std::string WorkstationPermissions(const std::string& password_2001 = "secret-2001");

// Workstation 2001's desk with agent 1001 logged in, as those users know it.
AgentState Workstation2001();

// daduzo-bridge's options for an AMI session at `host`:`port` as `user`, and
// the broker at `url` as the tests' user "bridge".
Bridge::Options BridgeOptions(std::string host, std::uint16_t port, std::string user,
                              std::string secret, std::string url);

// Three nats-server processes on 127.0.0.1 joined in one cluster, as
// docs/NATS.md sets one up, each with `config` (the same users everywhere).
class NatsCluster {
  public:
    explicit NatsCluster(const std::string& config = WorkstationPermissions());

    // Starts every node and returns once each one's subscribers hear what is
    // published on the others (the routes are up); throws when they are not
    // within 10 s.
    void Start();

    NatsServer& node(std::size_t i) { return *nodes_.at(i); }
    std::size_t size() const { return nodes_.size(); }
    // Every node's address, comma-separated, as Nats:= lists them.
    std::string urls() const;
    // The node whose address is `url`; size() when none is.
    std::size_t NodeOf(const std::string& url) const;

  private:
    std::vector<std::unique_ptr<NatsServer>> nodes_;
};

}  // namespace daduzo::testing
