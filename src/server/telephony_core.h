#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/clock.h"
#include "server/action_tracker.h"
#include "server/auto_answer.h"
#include "server/login_recovery.h"
#include "server/picture_changes.h"
#include "server/status_reload.h"
#include "server/telephony_commands.h"
#include "server/telephony_state.h"

namespace daduzo::server {

class Directory;

// The telephony half of daduzo-server on its own thread, without the socket:
// what arrives from the AMI link goes in (Message, LinkUp, LinkDown, Tick),
// actions go out through `write`, and after every batch of events the
// extensions' pictures are compared with the last ones: what changed is
// published to the web front, announced to the desks (UserEvent
// DaduzoUpdate, Header1 the extension; "fila" within 0.2 s when the waiting
// callers changed, once for a burst, and not at all when they are back to
// what the desks were told) and written to the directory's history.
//
// After every (re)connection the state is read anew from the status lists;
// events that arrive meanwhile wait and are applied on top. The directory's
// open periods are then matched against what Asterisk says, and agents whose
// login Asterisk lost in a restart are called back into it with their queues,
// pause and answering mode.
//
// Telephony thread only (the thread of the AMI link's event loop).
class TelephonyCore {
  public:
    struct Deps {
        Directory& directory;
        const Clock& clock;
        // Sends an action's lines; false when the link is down.
        std::function<bool(const std::vector<std::string>& lines)> write;
        // Runs `fn` on this thread after what is being handled now (batches a
        // block of events into one comparison).
        std::function<void(std::function<void()> fn)> post;
        // The pictures that changed and the callers waiting in each queue.
        std::function<void(const std::map<std::string, ExtensionView>& changed,
                           const std::map<std::string, int>& waiting)>
            publish;
        std::function<void(const std::string& line)> log;
    };

    TelephonyCore(Deps deps, PhoneTemplate phones);
    ~TelephonyCore();

    void LinkUp();
    void LinkDown();
    // Every message of the link (responses, list items, events).
    void Message(const AmiMessage& message);
    // Ten times a second: action deadlines, the answer key, a failed reload,
    // the waiting callers' announcement.
    void Tick();

    // Whether the state has been read since the link came up.
    bool Loaded() const { return loaded_; }
    // Runs a command; `done` once it is over, after which what it changed in
    // the state is compared and announced like an event's change.
    void Run(const std::function<void(TelephonyCommands&, TelephonyCommands::Done)>& command,
             TelephonyCommands::Done done);
    TelephonyCommands& Commands() { return commands_; }
    const TelephonyState& State() const { return state_; }
    ActionTracker& Tracker() { return tracker_; }

  private:
    void Reload();
    void Reloaded(ReloadResult result);
    void Handle(const AmiMessage& event);
    void Dirty();
    void Flush();
    void Write(const PictureChanges& changes);
    void Announce(const std::string& header);
    void Recover(const RecoveryPlan& plan, PictureChanges& changes);
    std::map<std::string, WasLoggedIn> KnownLogins(const std::vector<PeriodRecord>& open) const;
    void LoggedOff(const std::string& agente);
    void LeaveWhenDue();
    void AnnounceWaitingWhenDue();
    void LeaveQueues(const std::string& agente);
    std::int64_t Now() const;
    void Log(const std::string& line) const;

    Deps d_;
    TelephonyState state_;
    ActionTracker tracker_;
    std::map<std::string, LoginIntent> intents_;
    TelephonyCommands commands_;
    AutoAnswer auto_answer_;

    bool up_ = false;
    bool loaded_ = false;
    bool reloading_ = false;
    TimePoint retry_at_{};
    std::vector<AmiMessage> held_;  // events that came during a reload
    bool dirty_ = false;
    std::map<std::string, ExtensionState> last_;
    std::map<std::string, int> last_waiting_;  // as published
    // As the desks were last told, and when they are to be told again.
    std::map<std::string, int> announced_waiting_;
    TimePoint fila_due_{};
    // Log-offs whose queues are left after a grace time: a restart of
    // Asterisk hangs every channel up (logging every agent off) before it
    // says Shutdown, and those agents are to come back instead.
    struct Logoff {
        std::optional<WasLoggedIn> was;
        TimePoint leave_at{};
    };
    std::map<std::string, Logoff> logoffs_;
    // When each agent's last login and pause period ended, so that a period
    // begun again never overlaps it in the history.
    std::map<std::pair<PeriodRecord::Kind, std::string>, std::int64_t> period_ended_;
    // Posted flushes may still wait when the core goes.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace daduzo::server
