#pragma once

#include <string>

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

}  // namespace daduzo::testing
