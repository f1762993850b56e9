#pragma once

#include <string>

#include "core/clock.h"
#include "core/main_events.h"

namespace daduzo {

// What one connection indicator of the main window shows: an icon whose shape
// and colour go with the state, a short text naming the link, and a tool tip
// that says the state in words, the last error and since when.
struct LinkIndicator {
    enum class Look {
        kWaiting,   // grey: nothing known yet
        kOk,        // green tick
        kRetrying,  // amber arrows: lost, attempts go on
        kRefused,   // red bar: the server refused the login
        kFailing,   // red cross: requests fail
    };
    Look look = Look::kWaiting;
    std::string text;     // the link's name, always shown beside the icon
    std::string state;    // the state in words ("AMI: conectado")
    std::string tooltip;  // state, since when, last error
    bool operator==(const LinkIndicator&) const = default;
};

// The last failure of a link, kept for the tool tip after the link recovers.
struct LinkError {
    std::string text;
    TimePoint at{};
    bool empty() const { return text.empty(); }
};

// The web service as the window shows it, from the answers it gave.
struct WebHealth {
    enum class State { kUnknown, kAnswering, kFailing };
    State state = State::kUnknown;
    TimePoint since{};
};

LinkIndicator DescribeAmiLink(const AmiHealth& health, const LinkError& last_error);
LinkIndicator DescribeWebLink(const WebHealth& health, const LinkError& last_error);

// "hh:nn:ss" in local time.
std::string FormatSince(TimePoint t);

}  // namespace daduzo
