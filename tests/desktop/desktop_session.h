#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

struct xcb_connection_t;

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

// Openbox, a real window manager, on the session's X server while the object
// lives. The constructor returns once it frames new windows.
class WindowManager {
  public:
    WindowManager();
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

  private:
    pid_t pid_ = -1;
};

// Reads what a window manager reads of a window, on a connection of its own.
class XProperties {
  public:
    XProperties();
    ~XProperties();
    XProperties(const XProperties&) = delete;
    XProperties& operator=(const XProperties&) = delete;

    std::uint32_t Root() const { return root_; }
    std::uint32_t Atom(const char* name);
    // The 32-bit values of a property (empty when the window has none).
    std::vector<std::uint32_t> Values(std::uint32_t window, std::uint32_t property);
    // The XUrgencyHint flag of WM_HINTS.
    bool Urgent(std::uint32_t window);
    std::uint32_t TransientFor(std::uint32_t window);
    // The names of the atoms a property lists (_NET_WM_ALLOWED_ACTIONS, ...).
    std::vector<std::string> AtomNames(std::uint32_t window, const char* property);
    // Maps a window of its own and waits up to half a second for a window
    // manager to frame it; true when one did.
    bool ManagesANewWindow();
    // Asks the window manager to activate the window, as a taskbar does.
    void Activate(std::uint32_t window);

  private:
    xcb_connection_t* c_;
    std::uint32_t root_ = 0;
};

}  // namespace daduzo::testing
