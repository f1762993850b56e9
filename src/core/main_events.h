#pragma once

#include <string>

#include "core/clock.h"

namespace daduzo {

// The AMI link as the window shows it.
struct AmiHealth {
    enum class State {
        kConnecting,  // first attempt under way
        kUp,          // logged in
        kDown,        // lost or never made; attempts go on
        kRefused,     // the server refused the login; attempts are spaced out
    };
    AmiHealth() = default;
    AmiHealth(State state, std::string reason, TimePoint since, std::string broker = {})
        : state(state), reason(std::move(reason)), since(since), broker(std::move(broker)) {}

    State state = State::kConnecting;
    std::string reason;  // why it is down or refused (the server's words when it gave any)
    TimePoint since{};
    // Read through daduzo-bridge: the broker link's and the bridge's state in
    // words, so that "broker down" and "Asterisk down" are told apart; empty
    // on a direct link.
    std::string broker;
};

// What the AMI module and the web-service client tell the main window's
// presenter, which alone writes the main window. User-interface thread only.
class MainEvents {
  public:
    virtual ~MainEvents() = default;
    // A status answer is in the agent state.
    virtual void StatusApplied() = 0;
    // A status refresh got no answer: the agent state keeps its last values.
    // Those who show nothing of the status need not hear it.
    virtual void StatusFailed() {}
    // The pending-queues answer (empty when the request failed).
    virtual void PendenciaApplied(const std::string& answer) = 0;
    // The clocks' texts, once a second while they count.
    virtual void CallClockShown(const std::string& text) = 0;
    virtual void PauseClockShown(const std::string& text) = 0;
    virtual void AmiChanged(const AmiHealth& health) = 0;
    // Every web answer: whether the web service answered, and the failure's text.
    virtual void WebAnswered(bool answered, const std::string& error) = 0;
};

// For the programs without a window (the bridge, the server): of all the news
// only the AMI link's state matters to them.
class AmiHealthEvents : public MainEvents {
  public:
    void StatusApplied() override {}
    void PendenciaApplied(const std::string&) override {}
    void CallClockShown(const std::string&) override {}
    void PauseClockShown(const std::string&) override {}
    void WebAnswered(bool, const std::string&) override {}
};

}  // namespace daduzo
