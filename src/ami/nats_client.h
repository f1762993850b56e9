#pragma once

#include <nats/nats.h>

#include <string>
#include <string_view>
#include <vector>

// What the desk's link, the bridge and the workstation check share of the
// NATS client library's use.
namespace daduzo {

// The broker's address as config.ini's Nats:= and daduzo-bridge's --nats give
// it: one URL, or several comma-separated for a cluster
// ("nats://a:4222,nats://b:4222,nats://c:4222"). Each is nats:// or tls://
// (none: nats://), an optional user:password@, a host and an optional port
// (4222).
//
// The URLs, trimmed; std::invalid_argument saying which one is wrong and why.
std::vector<std::string> ParseServerList(std::string_view text);

// Hands the list to the client library as its server pool: the library
// connects to any of them and moves to another when one goes away.
// (It refuses a comma-separated list given as one URL.)
natsStatus UseServers(natsOptions* options, const std::vector<std::string>& urls);

// The library's words for this thread's last error, without the source
// position it puts first ("(conn.c:1905): Authorization Violation"); the
// status's name when it kept none.
std::string LastErrorText(natsStatus s);

// The server the connection is connected to; empty when none.
std::string ConnectedUrl(natsConnection* nc);

}  // namespace daduzo
