/*
 * Reads Asterisk's status as a chain of AMI actions on an ActionTracker, each reply's callback
 * sending the next: CoreStatus, the four lists in table order, then a Getvar for each login
 * channel found in the Agents list. A Reload holds the progress and the result; every callback
 * keeps a shared_ptr to it, so it lives until the last reply. A failing step reports through done
 * and stops the chain, so done is called once.
 */
#include "server/status_reload.h"

#include <ctime>
#include <vector>

namespace daduzo::server {

namespace {

using Lists = std::vector<AmiMessage> StatusLists::*;

struct Reload : std::enable_shared_from_this<Reload> {
    ActionTracker& tracker;
    std::function<void(ReloadResult)> done;
    ReloadResult result;
    // The order of this table is the order the actions are sent.
    std::vector<std::pair<std::string, Lists>> lists = {
        {"Agents", &StatusLists::agents},
        {"QueueStatus", &StatusLists::queues},
        {"BridgeList", &StatusLists::bridges},
        {"CoreShowChannels", &StatusLists::channels},
    };
    std::size_t next_list = 0;
    std::vector<std::string> logins;

    Reload(ActionTracker& t, std::function<void(ReloadResult)> d)
        : tracker(t), done(std::move(d)) {}

    void Fail(const std::string& what, const ActionReply& reply) {
        result.failure = what + ": " + reply.Message();
        done(std::move(result));
    }

    void Start() {
        // shared_from_this requires the Reload to be owned by a shared_ptr, which ReadStatus
        // provides.
        tracker.Send({"CoreStatus", {}}, [self = shared_from_this()](ActionReply reply) {
            // Fail calls done and returns without sending the next action.
            if (!reply.ok()) return self->Fail("CoreStatus", reply);
            self->result.started = LocalEpoch(reply.response.Get("CoreStartupDate"),
                                              reply.response.Get("CoreStartupTime"));
            self->NextList();
        });
    }

    void NextList() {
        if (next_list == lists.size()) return NextLogin();
        const auto& [name, member] = lists[next_list++];
        tracker.Send(
            {name, {}},
            [self = shared_from_this(), name = name, member = member](ActionReply reply) {
                if (!reply.ok()) return self->Fail(name, reply);
                self->result.lists.*member = std::move(reply.items);
                // Logins are collected as soon as the Agents list arrives; they are read only
                // after all four lists.
                if (member == &StatusLists::agents) self->FindLogins();
                self->NextList();
            },
            true, std::chrono::milliseconds(10000));
    }

    void FindLogins() {
        for (const auto& item : result.lists.agents) {
            // Only agents not logged off and with a channel count as logins.
            if (item.Get("Status") != "AGENT_LOGGEDOFF" && !item.Get("Channel").empty()) {
                logins.push_back(item.Get("Channel"));
            }
        }
    }

    // A login the server made says how the agent answers; one from the phone
    // has no such variable.
    void NextLogin() {
        if (logins.empty()) {
            result.ok = true;
            return done(std::move(result));
        }
        // Channels are taken from the back, so they are read in reverse of the Agents order.
        const std::string channel = logins.back();
        logins.pop_back();
        AmiAction get{"Getvar", {{"Channel", channel}, {"Variable", "DADUZO_ATENDE"}}};
        tracker.Send(get, [self = shared_from_this(), channel](ActionReply reply) {
            // A channel gone meanwhile has no mode to read; the events say the rest.
            if (reply.ok()) self->result.lists.answering[channel] = reply.response.Get("Value");
            if (!reply.answered) return self->Fail("Getvar", reply);
            self->NextLogin();
        });
    }
};

}  // namespace

void ReadStatus(ActionTracker& tracker, std::function<void(ReloadResult)> done) {
    std::make_shared<Reload>(tracker, std::move(done))->Start();
}

// E.g. "2026-12-13" and "13:06:08" give tm_year 126, tm_mon 11, tm_mday 13, 13:06:08, converted by
// mktime in local time.
std::int64_t LocalEpoch(const std::string& date, const std::string& time) {
    std::tm t{};
    if (std::sscanf(date.c_str(), "%d-%d-%d", &t.tm_year, &t.tm_mon, &t.tm_mday) != 3 ||
        std::sscanf(time.c_str(), "%d:%d:%d", &t.tm_hour, &t.tm_min, &t.tm_sec) != 3) {
        return 0;
    }
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    // -1 lets mktime work out whether daylight saving applies.
    t.tm_isdst = -1;
    const std::time_t epoch = std::mktime(&t);
    // mktime gives -1 on failure; any negative result becomes 0, like unreadable input.
    return epoch < 0 ? 0 : static_cast<std::int64_t>(epoch);
}

}  // namespace daduzo::server
