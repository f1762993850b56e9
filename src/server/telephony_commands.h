#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "server/action_chain.h"
#include "server/action_tracker.h"
#include "server/telephony.h"
#include "server/telephony_state.h"

namespace daduzo::server {

class Directory;

// A login the server has asked for and Asterisk has not yet confirmed.
struct LoginIntent {
    std::string ramal;
    bool automatic = true;
};

// The seven commands as AMI actions, each checked against the state first so
// that a refusal says why in the desk's language. The login channel (the
// phone's call into AgentLogin) carries the call-control keys: "#" answers,
// *2 consults and completes the transfer, *8 holds and 1 ends the hold.
//
// Telephony thread only; `done` is called there once.
class TelephonyCommands {
  public:
    using Done = std::function<void(CommandResult)>;

    struct Deps {
        TelephonyState& state;
        ActionTracker& tracker;
        Directory& directory;
        std::map<std::string, LoginIntent>& intents;  // by agent code
    };
    explicit TelephonyCommands(Deps deps) : d_(deps) {}

    void Login(const std::string& agente, const std::string& ramal,
               const std::vector<std::string>& queues, bool automatic, Done done);
    void Logoff(const std::string& agente, Done done);
    void Pause(const std::string& agente, bool paused, const std::string& reason, Done done);
    void ToggleAnswerMode(const std::string& agente, Done done);
    void Command(const std::string& code, const std::string& canal, Done done);
    void Dial(const std::string& agente, const std::string& numero, Done done);

    // The actions that take an agent out of every queue and, when logged in,
    // log it off (the login channel is hung up).
    std::vector<ChainStep> LeaveSteps(const AgentInfo& a) const;
    // The Originate that calls `ramal`'s phone into the agent login.
    AmiAction LoginOriginate(const std::string& agente, const std::string& ramal,
                             bool automatic) const;
    ChainStep JoinStep(const std::string& agente, const std::string& queue) const;
    ChainStep PauseStep(const std::string& agente, bool paused, const std::string& reason) const;

  private:
    ChainStep LeaveStep(const AgentInfo& a, const Membership& m) const;
    // Sets the answering mode on the login channel, and in the state once done.
    ChainStep ModeStep(const AgentInfo& a, bool automatic) const;
    void JoinOnly(const AgentInfo& a, const std::vector<std::string>& queues,
                  std::vector<ChainStep>& steps) const;
    void Control(const AgentInfo& a, const std::string& ramal, const std::string& code, Done done);
    void EndConsultation(const std::string& login, const CallView& call, Done done);
    void Consult(const std::string& login, const CallView& call, const std::string& number,
                 Done done);
    std::vector<ChainStep> Keys(const std::string& channel, const std::string& digits) const;

    Deps d_;
};

// Queue names as an administrator writes them in queues.conf.
bool IsQueueName(const std::string& name);

}  // namespace daduzo::server
