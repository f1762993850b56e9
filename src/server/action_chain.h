#pragma once

#include <functional>
#include <string>
#include <vector>

#include "server/action_tracker.h"
#include "server/telephony.h"

namespace daduzo::server {

// One action of a command, and when its reply counts as done.
struct ChainStep {
    ChainStep(AmiAction a, std::string fine = {}, std::function<void()> then = {})
        : action(std::move(a)), also_fine(std::move(fine)), after(std::move(then)) {}

    AmiAction action;
    // Besides "Success", a reply whose Message contains this also counts as
    // done (QueueAdd's "Already there": the member is in the queue anyway).
    std::string also_fine;
    // Run after the step succeeded, before the next one is sent.
    std::function<void()> after;
};

// Sends the steps one after the other, each once the previous one is done,
// and calls `done` once: "OK" when all were, else the first failure's words
// (`what` + ": " + Asterisk's message). Telephony thread only.
void RunChain(ActionTracker& tracker, std::vector<ChainStep> steps, std::string what,
              std::function<void(CommandResult)> done);

}  // namespace daduzo::server
