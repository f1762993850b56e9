#pragma once

#include <functional>
#include <string>

namespace daduzo {

// How a web-service request ended, as the window that asked for it sees it.
struct RequestOutcome {
    enum class Kind {
        kDone,       // answered, and the answer was used
        kNoAnswer,   // not sent (link down) or failed at the transport
        kBadAnswer,  // answered with something unusable
    };
    Kind kind = Kind::kDone;
    std::string error;  // the failure's text; empty when done

    bool ok() const { return kind == Kind::kDone; }
    static RequestOutcome Done() { return {}; }
};

// Runs on the user-interface thread once the request's answer has been applied.
using RequestDone = std::function<void(const RequestOutcome&)>;

}  // namespace daduzo
