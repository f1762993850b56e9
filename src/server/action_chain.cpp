/*
 * Sends a command's AMI actions one at a time through the tracker. RunChain puts a Chain on the
 * heap and starts it; each reply callback holds a shared_ptr to it, so it lives until the last
 * reply, and Replied either reports the first failure or runs the step's after hook and sends the
 * next.
 */
#include "server/action_chain.h"

#include <memory>

namespace daduzo::server {

namespace {

struct Chain : std::enable_shared_from_this<Chain> {
    ActionTracker& tracker;
    std::vector<ChainStep> steps;
    std::string what;
    std::function<void(CommandResult)> done;
    std::size_t next = 0;

    Chain(ActionTracker& t, std::vector<ChainStep> s, std::string w,
          std::function<void(CommandResult)> d)
        : tracker(t), steps(std::move(s)), what(std::move(w)), done(std::move(d)) {}

    void Step() {
        // After the last step, done gets a default CommandResult.
        if (next == steps.size()) {
            done(CommandResult{});
            return;
        }
        const ChainStep& step = steps[next];
        tracker.Send(step.action,
                     [self = shared_from_this()](ActionReply reply) { self->Replied(reply); });
    }

    void Replied(const ActionReply& reply) {
        ChainStep& step = steps[next];
        // also_fine needs an answered reply, so a timeout or lost link is never fine.
        const bool fine = reply.ok() || (reply.answered && !step.also_fine.empty() &&
                                         reply.Message().find(step.also_fine) != std::string::npos);
        if (!fine) {
            done(CommandResult::Error(what + ": " + reply.Message()));
            return;
        }
        if (step.after) step.after();
        ++next;
        Step();
    }
};

}  // namespace

void RunChain(ActionTracker& tracker, std::vector<ChainStep> steps, std::string what,
              std::function<void(CommandResult)> done) {
    std::make_shared<Chain>(tracker, std::move(steps), std::move(what), std::move(done))->Step();
}

}  // namespace daduzo::server
