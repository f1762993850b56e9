/*
 * Combines the broker link's events with the bridge's heartbeats into what the desk shows. The
 * Broker* calls record link changes and Heard records each status. Health derives the state and
 * words for a given time, and NextChange gives the next time Health's answer can change, so a
 * caller can wake only then.
 */
#include "ami/bridge_watch.h"

#include <algorithm>

namespace daduzo {

namespace {

using State = AmiHealth::State;
using Ami = BridgeStatus::Ami;

// The bridge is taken for gone when this many heartbeats have not come.
constexpr int kMissedHeartbeats = 3;
// Before the bridge has said its period.
constexpr std::chrono::milliseconds kDefaultPeriod{2000};

}  // namespace

void BridgeWatch::BrokerUp(TimePoint now, std::string url) {
    up_ = true;
    refused_ = false;
    reason_.clear();
    url_ = std::move(url);
    up_since_ = now;
}

// A refusal stays in force, with its reason, until BrokerUp.
void BridgeWatch::BrokerDown(std::string reason) {
    up_ = false;
    if (!refused_) reason_ = std::move(reason);
}

void BridgeWatch::BrokerRefused(std::string reason) {
    up_ = false;
    refused_ = true;
    reason_ = std::move(reason);
}

// News is kept even while the link is down; Health uses it again once it comes back, if it is
// still fresh.
void BridgeWatch::Heard(const BridgeStatus& status, TimePoint now) {
    heard_ = true;
    status_ = status;
    heard_at_ = now;
}

std::chrono::milliseconds BridgeWatch::Period() const {
    return heard_ ? status_.period : kDefaultPeriod;
}

std::string BridgeWatch::BrokerWords(const std::string& bridge) const {
    return "Broker NATS: conectado (" + url_ + "). daduzo-bridge: " + bridge;
}

BridgeWatch::Shown BridgeWatch::Health(TimePoint now) const {
    if (refused_) {
        return {State::kRefused, reason_,
                "Broker NATS: usuário recusado (" + servers_ + "). Verifique UserNats e PassNats.",
                ""};
    }
    if (!up_) return {State::kDown, reason_, "Broker NATS: sem conexão (" + servers_ + ").", ""};
    // With the default 2000 ms period, this is 6000 ms.
    const auto silence = kMissedHeartbeats * Period();
    // News from before the link came back count, as long as they are fresh.
    if (!heard_ || now - heard_at_ > silence) {
        // Suppose news came at 0 s and the link returned at 10 s. At 12 s the news is stale, but
        // waiting since 10 s is within 6 s, so the state is connecting. At 17 s it becomes down,
        // "6 s".
        const TimePoint waiting_since = heard_ ? std::max(heard_at_, up_since_) : up_since_;
        if (now - waiting_since <= silence) {
            return {State::kConnecting, "", BrokerWords("aguardando notícias."), ""};
        }
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(silence).count();
        return {State::kDown, "Nenhum sinal do daduzo-bridge em " + std::to_string(seconds) + " s.",
                BrokerWords("sem sinal."), ""};
    }
    const std::string at = status_.asterisk.empty() ? "" : " (" + status_.asterisk + ")";
    // Only kUp passes the run id; kStopped falls through to the line after the switch.
    switch (status_.ami) {
        case Ami::kConnecting:
            return {State::kConnecting, "", BrokerWords("conectando ao Asterisk" + at + "."), ""};
        case Ami::kUp:
            return {State::kUp, "", BrokerWords("conectado ao Asterisk" + at + "."), status_.run};
        case Ami::kDown:
            return {State::kDown, status_.reason,
                    BrokerWords("sem conexão com o Asterisk" + at + "."), ""};
        case Ami::kRefused:
            return {State::kRefused, status_.reason,
                    BrokerWords("login recusado pelo Asterisk" + at +
                                "; verifique o usuário AMI do daduzo-bridge."),
                    ""};
        case Ami::kStopped:
            break;
    }
    return {State::kDown, "O daduzo-bridge parou.", BrokerWords("parado."), ""};
}

TimePoint BridgeWatch::NextChange(TimePoint now) const {
    // Health then changes only through the Broker* calls, so there is no time to wait for.
    if (!up_ || refused_) return TimePoint::max();
    // Health tests with a strict "greater than", so its answer changes 1 ms after the silence
    // ends; for example, news at 0 with a 2000 ms period goes stale at 6001 ms.
    const auto silence = kMissedHeartbeats * Period() + std::chrono::milliseconds(1);
    // The news going stale, and the wait for news after the link came back ending.
    const TimePoint stale = heard_ ? heard_at_ + silence : TimePoint::max();
    const TimePoint waited = (heard_ ? std::max(heard_at_, up_since_) : up_since_) + silence;
    TimePoint next = TimePoint::max();
    // Times already past are ignored, and the earlier future one is returned.
    for (const TimePoint t : {stale, waited}) {
        if (t > now && t < next) next = t;
    }
    return next;
}

}  // namespace daduzo
