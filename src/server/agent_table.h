#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/ami_message.h"

namespace daduzo::server {

// An agent's membership of one queue, as app_queue holds it.
struct Membership {
    std::string queue;
    std::string interface;  // as Asterisk holds it
    bool paused = false;
    std::string reason;      // PausedReason
    std::int64_t since = 0;  // epoch seconds the pause began
};

// What the server keeps of an agent of the agent pool (agents.conf).
struct AgentInfo {
    std::string code;
    std::string login_channel;  // the phone's channel running AgentLogin; empty: logged off
    std::string ramal;          // the extension logged in at, else the last one
    std::int64_t logged_since = 0;
    // Logged in by the server with AGENTACKCALL=yes: every call waits for "#",
    // which the server presses itself in automatic mode and for the agent's
    // own calls. A login from the phone answers by itself (agents.conf).
    bool server_acks = false;
    bool automatic = true;
    std::vector<Membership> queues;  // in the order joined
};

// Agents, their queue memberships and the callers waiting in each queue, as
// the agent- and queue-class events tell them or the status lists gave them.
// A member is an agent when its interface is Local/<agent>@agentes.
//
// Pure state, no I/O; the telephony thread owns it.
class AgentTable {
  public:
    // The extension of a login (the phone template's rule, from AgentLogin).
    using RamalOf = std::function<std::string(const AmiMessage& agent_login)>;

    // Applies one event. Returns the agent it concerned, if any.
    std::optional<std::string> Apply(const AmiMessage& event, std::int64_t now,
                                     const RamalOf& ramal_of);

    // A QueueMember item of the QueueStatus list (Location, Paused, ...).
    void LoadMember(const AmiMessage& item, std::int64_t now);

    AgentInfo& Agent(const std::string& code);
    const AgentInfo* Find(std::string_view code) const;
    const std::map<std::string, AgentInfo, std::less<>>& Agents() const { return agents_; }
    std::map<std::string, AgentInfo, std::less<>>& Agents() { return agents_; }
    // The agent logged in on `channel`, if any.
    AgentInfo* ByLoginChannel(std::string_view channel);

    const std::map<std::string, int>& Waiting() const { return waiting_; }
    std::map<std::string, int>& Waiting() { return waiting_; }

    // "Local/1001@agentes" or "Local/1001@agentes/n" -> "1001"; empty for any
    // other interface.
    static std::string AgentOfInterface(std::string_view interface);
    // The interface the server makes an agent a member with. "/n": Asterisk
    // must not optimise the Local channel away, or the agent's leg of the call
    // (Local/<agent>@agentes-…;2) would vanish while the call goes on.
    static std::string Interface(std::string_view agent) {
        return "Local/" + std::string(agent) + "@agentes/n";
    }
    // The interface of the agent's memberships (the first one's), else Interface.
    static std::string InterfaceOf(const AgentInfo& a);

  private:
    void SetMembership(AgentInfo& a, const AmiMessage& event, std::int64_t now);

    std::map<std::string, AgentInfo, std::less<>> agents_;
    std::map<std::string, int> waiting_;
};

}  // namespace daduzo::server
