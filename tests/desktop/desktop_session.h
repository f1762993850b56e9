#pragma once

#include <sys/types.h>

#include <string>

namespace daduzo::testing {

// A desktop of its own for one test process: a private session bus
// (dbus-daemon) and an X server (Xvfb) on a free display. The constructor
// starts both and points DBUS_SESSION_BUS_ADDRESS and DISPLAY at them, so it
// must run before the QApplication; the destructor stops them.
class DesktopSession {
  public:
    DesktopSession();
    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    const std::string& BusAddress() const { return bus_address_; }
    const std::string& Display() const { return display_; }

  private:
    pid_t bus_ = -1;
    pid_t x_ = -1;
    std::string bus_address_;
    std::string display_;
};

}  // namespace daduzo::testing
