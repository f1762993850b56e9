#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace daduzo {

// What daduzo-bridge tells every desk of its own AMI session, under
// kBridgeSubject, at each change and as a heartbeat every `period`: a desk
// reading its events from the broker shows Asterisk's state from it, and takes
// the bridge for gone when three heartbeats do not come.
struct BridgeStatus {
    enum class Ami {
        kConnecting,  // no answer from Asterisk yet in this run
        kUp,          // logged in
        kDown,        // lost or unreachable; the bridge tries again
        kRefused,     // Asterisk refused the bridge's login
        kStopped,     // the bridge is ending
    };
    Ami ami = Ami::kConnecting;
    std::string reason;         // why down or refused, Asterisk's words where it gave any
    std::string asterisk;       // the bridge's AMI address, host:port
    std::int64_t since_ms = 0;  // when this state began, ms since the epoch (the bridge's clock)
    std::chrono::milliseconds period{2000};  // until the next heartbeat
    std::string run;                         // the Daduzo-Bridge header: the bridge's run id
};

inline constexpr std::string_view kBridgeSubject = "daduzo.ponte";

// The message body: "Name: value" lines (Ami, Since, Period, Asterisk,
// Reason), CR LF each; the run goes in the header.
std::string BridgeStatusBody(const BridgeStatus& status);

// Nothing when the body names no known AMI state; unknown lines are skipped,
// a missing or senseless period is the default.
std::optional<BridgeStatus> ParseBridgeStatus(std::string_view body, std::string_view run);

}  // namespace daduzo
