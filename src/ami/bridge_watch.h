#pragma once

#include <chrono>
#include <string>

#include "ami/bridge_status.h"
#include "core/clock.h"
#include "core/main_events.h"

namespace daduzo {

// What a desk reading its events from the broker knows of Asterisk: the
// broker link's own state and the bridge's last word (bridge_status.h). It
// gives the AMI link's health as a direct desk would show it: Asterisk down
// or refusing the bridge's login is shown as such, and so is a bridge that
// has gone silent for three heartbeats (killed, or cut off from the broker).
// The broker's state goes in words beside it, so that "broker down" and
// "Asterisk down" are told apart.
//
// A plain value of the data module; user-interface thread; time comes from
// the caller.
class BridgeWatch {
  public:
    struct Shown {
        AmiHealth::State state = AmiHealth::State::kConnecting;
        std::string reason;  // as AmiHealth::reason
        std::string broker;  // as AmiHealth::broker
        std::string run;     // the bridge run the state comes from, when up
    };

    // `servers`: the configured address, named while no server is connected.
    explicit BridgeWatch(std::string servers) : servers_(std::move(servers)) {}

    // Connected, or reconnected, to the server `url`.
    void BrokerUp(TimePoint now, std::string url);
    // The link is down (lost, or a connect failed); attempts go on.
    void BrokerDown(std::string reason);
    // The broker refused our user; stays so until the next BrokerUp.
    void BrokerRefused(std::string reason);
    void Heard(const BridgeStatus& status, TimePoint now);

    Shown Health(TimePoint now) const;
    // The first instant after `now` at which Health changes without news.
    TimePoint NextChange(TimePoint now) const;

  private:
    std::chrono::milliseconds Period() const;
    std::string BrokerWords(const std::string& bridge) const;

    std::string servers_;
    std::string url_;  // the server connected to
    bool up_ = false;
    bool refused_ = false;
    std::string reason_;  // why the broker link is down or refused
    TimePoint up_since_{};
    bool heard_ = false;
    BridgeStatus status_;
    TimePoint heard_at_{};
};

}  // namespace daduzo
