#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "server/directory.h"
#include "server/extension_view.h"
#include "server/telephony_state.h"

namespace daduzo::server {

// An agent to call back into the login after Asterisk restarted under it.
struct Relogin {
    std::string agente;
    std::string ramal;
    bool automatic = true;
    std::vector<std::string> queues;   // to rejoin where Asterisk did not keep them
    std::optional<std::string> pause;  // the pause's reason, to restore
    std::int64_t pause_since = 0;
};

// An agent the server last knew logged in, and since when that is so: the
// login's start, or the moment a log-off was seen just before the link went.
struct WasLoggedIn {
    Relogin relogin;
    std::int64_t since = 0;
};

struct RecoveryPlan {
    std::vector<Relogin> relogins;
    // Logged off while the server was away: their queues are left.
    std::vector<std::string> leave;
};

// What an extension's picture says of its agent's login, when logged in.
std::optional<WasLoggedIn> LoginOf(const std::string& ramal, const ExtensionState& picture);

// Adds the open login (and pause) periods of agents not in `known` yet: what
// a server that restarted knows.
void AddOpenPeriods(const std::vector<PeriodRecord>& open,
                    std::map<std::string, WasLoggedIn>& known);

// After a (re)load: an agent of `known` who is no longer logged in lost the
// login to a restart of Asterisk when Asterisk started (`started`, epoch
// seconds) after `since`, and is called back in; otherwise the agent logged
// off by itself. Every agent logged off with queues left over leaves them.
RecoveryPlan PlanRecovery(const std::map<std::string, WasLoggedIn>& known,
                          const TelephonyState& state, std::int64_t started);

}  // namespace daduzo::server
