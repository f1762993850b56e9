#pragma once

#include <string>

#include "bridge/nats_server_process.h"

namespace daduzo::testing {

// A real nats-server on 127.0.0.1 and a port of its own, started by the test.
using NatsServer = NatsServerProcess;

// The permissions used by the tests and shown in docs/NATS.md: the bridge may
// publish under daduzo.>, each workstation may read its own subjects and the
// queue subject and publish nothing. Users "bridge" / "bridge-secret",
// "ws2001" / "secret-2001" (extension 2001, agent 1001, SIP/2001) and
// "ws2002" / "secret-2002" (extension 2002, agent 1002, SIP/2002).
std::string WorkstationPermissions();

}  // namespace daduzo::testing
