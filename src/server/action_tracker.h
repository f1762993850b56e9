#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/clock.h"
#include "server/ami_message.h"

namespace daduzo::server {

// An AMI action to send: its name and headers in order. A header may repeat
// (Originate's Variable).
struct AmiAction {
    std::string name;
    std::vector<std::pair<std::string, std::string>> headers;

    AmiAction& With(std::string header, std::string value) {
        headers.emplace_back(std::move(header), std::move(value));
        return *this;
    }
    // No CR or LF anywhere: a value must not be able to add a header or end
    // the action early.
    bool Safe() const;
    // The action's lines with `action_id`, each without its line end; the
    // empty last line ends the action.
    std::vector<std::string> Lines(const std::string& action_id) const;
};

// What came back for an action. `answered` is false when nothing did in time
// or the link went down first.
struct ActionReply {
    bool answered = false;
    AmiMessage response;
    std::vector<AmiMessage> items;  // a list action's events, before its ...Complete

    bool ok() const { return answered && SameName(response.Response(), "Success"); }
    // The server's words ("Message"), or why there are none.
    std::string Message() const;
};

// Sends actions with an ActionID of their own and matches what comes back:
// the Response, and for a list action the events up to its "EventList:
// Complete" item. Each action has a deadline; Tick ends the late ones as
// unanswered, and LinkLost ends them all.
//
// Telephony thread only. The done callbacks run there, from Take, Tick,
// LinkLost or (for an action that cannot be sent) Send itself.
class ActionTracker {
  public:
    // Writes the lines of one action; false when the link is down.
    using Writer = std::function<bool(const std::vector<std::string>& lines)>;
    using Done = std::function<void(ActionReply)>;

    ActionTracker(Writer writer, const Clock& clock);

    // Sends `action` and calls `done` once with what came back. A list
    // action's reply ends with the list. Returns the ActionID used (events
    // that follow an action, such as OriginateResponse, carry it).
    std::string Send(const AmiAction& action, Done done, bool list = false,
                     std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));

    // A message from the link; true when it belonged to an action of ours
    // (its response or a list item), which the caller then need not look at.
    bool Take(const AmiMessage& message);
    void Tick();
    void LinkLost();
    std::size_t InFlight() const { return pending_.size(); }

  private:
    struct Awaited {
        Done done;
        bool list = false;
        TimePoint deadline;
        ActionReply reply;
    };
    void Finish(std::map<std::string, Awaited>::iterator it);

    Writer writer_;
    const Clock& clock_;
    std::uint64_t next_id_ = 0;
    std::map<std::string, Awaited> pending_;
};

}  // namespace daduzo::server
