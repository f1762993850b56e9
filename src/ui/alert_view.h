#pragma once

#include <string>

namespace daduzo {

// The agent's state at a glance, as the tray icon shows it.
enum class TrayState {
    kLinkDown,  // the AMI link is down, refused or not made yet
    kLoggedOut,
    kFree,
    kRinging,
    kOnCall,
    kPaused,
};

// What a desktop notification tells about a new call.
struct IncomingCall {
    std::string numero;
    std::string fila;  // the queue's name (QueueName)
    std::string dac;
    bool operator==(const IncomingCall&) const = default;
};

// The desktop's cues outside the main window: tray icon, notification and the
// window manager's attention. Implemented by the Qt shell and, in tests, by a
// recording view; only CallAlert writes it. User-interface thread only.
class AlertView {
  public:
    virtual ~AlertView() = default;
    // Called when the state or its text changes; a desktop without a tray
    // ignores it.
    virtual void Tray(TrayState state, const std::string& tooltip) = 0;
    // One desktop notification; no notification service, nothing shown.
    virtual void Notify(const IncomingCall& call) = 0;
    // Takes the last call's notification back: it was answered or is over.
    virtual void Withdraw() = 0;
    // A new call: the main window asks for attention when it is covered or
    // minimised, and with `raise` it also comes to the front.
    virtual void Attention(bool raise) = 0;
};

}  // namespace daduzo
