/*
 * Gives each test process a desktop of its own and the means to inspect it. SpawnAndReadLine forks
 * a child that is tied to this process's life and waits for the first line the child writes to a
 * pipe, which is the bus address for dbus-daemon and the display number for Xvfb. DesktopSession
 * starts the bus, then X, and only then exports both addresses. WindowManager forks openbox and
 * polls XProperties::ManagesANewWindow until openbox frames a probe window. XProperties reads
 * 32-bit window properties and sends the activation request on a private xcb connection, so it
 * needs DISPLAY to be set already.
 */
#include "desktop_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

namespace daduzo::testing {

namespace {

// This caps each wait for a child's ready line and the whole wait for openbox, at 20 seconds.
constexpr int kStartLimitMs = 20000;

// Starts `argv` (with "{fd}" replaced by the write end of a pipe) and reads
// the first line it writes there. The child's output goes to /dev/null, and it
// is ended with this process, however this process ends.
pid_t SpawnAndReadLine(std::vector<std::string> argv, std::string& line) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    // Only the first "{fd}" in each argument is replaced. With a write end of 5,
    // "--print-address={fd}" becomes "--print-address=5". pipe() does not set close-on-exec, so
    // the child can write to that descriptor.
    for (auto& a : argv) {
        const auto at = a.find("{fd}");
        if (at != std::string::npos) a.replace(at, 4, std::to_string(fds[1]));
    }
    // args points into the strings of argv, which stays alive until execvp runs in the child.
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    // The parent's pid is taken before the fork so the child can tell that the parent has already
    // died.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        // PR_SET_PDEATHSIG has the kernel send SIGTERM when the parent dies. The getppid check
        // covers a parent that died before prctl ran.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(127);
        close(fds[0]);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execvp(args[0], args.data());
        _exit(127);
    }
    // Once the parent's copy of the write end is closed, the child closing or exiting ends the
    // read loop at once instead of at the timeout.
    close(fds[1]);
    line.clear();
    char c = 0;
    pollfd p{fds[0], POLLIN, 0};
    while (poll(&p, 1, kStartLimitMs) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') line += c;
    close(fds[0]);
    // An empty line means the child failed to start or report. It is stopped and reaped so that no
    // zombie is left.
    if (line.empty()) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        throw std::runtime_error(argv[0] + " did not start");
    }
    return pid;
}

void Stop(pid_t pid) {
    // A pid of 0 or -1 means nothing was started. kill would treat those values as the process
    // group or every process.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

}  // namespace

DesktopSession::DesktopSession() {
    bus_ = SpawnAndReadLine({"dbus-daemon", "--session", "--nofork", "--print-address={fd}"},
                            bus_address_);
    try {
        std::string number;
        // -displayfd makes Xvfb pick a free display and write its number, e.g. "99", which becomes
        // ":99".
        x_ = SpawnAndReadLine(
            {"Xvfb", "-displayfd", "{fd}", "-nolisten", "tcp", "-screen", "0", "1024x768x24"},
            number);
        display_ = ":" + number;
    } catch (...) {
        Stop(bus_);
        throw;
    }
    // The environment is changed only after both servers are up, replacing any values that were
    // inherited.
    setenv("DBUS_SESSION_BUS_ADDRESS", bus_address_.c_str(), 1);
    setenv("DISPLAY", display_.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
}

DesktopSession::~DesktopSession() {
    Stop(x_);
    Stop(bus_);
}

WindowManager::WindowManager() {
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(127);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        // The variadic execlp needs a null pointer of type char* to end its arguments.
        execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
        _exit(127);
    }
    // Openbox names itself on the root window early in its start, before it
    // frames new windows: a window mapped then may never be framed. Ready is
    // when it frames a window of ours.
    XProperties x;
    const auto give_up =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartLimitMs);
    // Each probe waits up to half a second. The loop ends early once openbox frames a window.
    while (!x.ManagesANewWindow()) {
        // With WNOHANG, waitpid returns 0 while openbox runs. Any other value means it exited or
        // cannot be waited on, so the wait is given up.
        if (std::chrono::steady_clock::now() > give_up || waitpid(pid_, nullptr, WNOHANG) != 0) {
            Stop(pid_);
            throw std::runtime_error("openbox did not start");
        }
    }
}

WindowManager::~WindowManager() {
    Stop(pid_);
}

// Connects to the display in DISPLAY, so an XProperties must be built after DesktopSession has set
// it.
XProperties::XProperties() : c_(xcb_connect(nullptr, nullptr)) {
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
}

XProperties::~XProperties() {
    xcb_disconnect(c_);
}

std::uint32_t XProperties::Atom(const char* name) {
    auto cookie = xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c_, cookie, nullptr);
    const std::uint32_t atom = reply ? reply->atom : std::uint32_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

std::vector<std::uint32_t> XProperties::Values(std::uint32_t window, std::uint32_t property) {
    // Reads up to 1024 32-bit units from offset 0, of any type.
    auto cookie = xcb_get_property(c_, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(c_, cookie, nullptr);
    std::vector<std::uint32_t> values;
    if (reply && reply->format == 32) {
        const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        // xcb_get_property_value_length counts bytes, so dividing by 4 gives the number of 32-bit
        // values.
        values.assign(v, v + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return values;
}

bool XProperties::ManagesANewWindow() {
    // The window manager sets WM_STATE on a 10x10 probe window only once it has taken it over.
    const xcb_window_t probe = xcb_generate_id(c_);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, probe, root_, 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_map_window(c_, probe);
    xcb_flush(c_);
    // A managed window gets WM_STATE from its window manager.
    const std::uint32_t wm_state = Atom("WM_STATE");
    bool managed = false;
    // 25 tries at 20 ms each make the half-second limit.
    for (int i = 0; i < 25 && !managed; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        auto cookie = xcb_get_property(c_, 0, probe, wm_state, XCB_GET_PROPERTY_TYPE_ANY, 0, 2);
        xcb_get_property_reply_t* reply = xcb_get_property_reply(c_, cookie, nullptr);
        managed = reply && reply->type != XCB_ATOM_NONE;
        std::free(reply);
    }
    // The probe is destroyed on every call, so repeated tries leave no windows behind.
    xcb_destroy_window(c_, probe);
    xcb_flush(c_);
    return managed;
}

bool XProperties::Urgent(std::uint32_t window) {
    const auto hints = Values(window, XCB_ATOM_WM_HINTS);
    // The first value of WM_HINTS holds the flags, and bit 8 (value 256) is the urgency flag.
    return !hints.empty() && (hints[0] & (1u << 8)) != 0;
}

std::uint32_t XProperties::TransientFor(std::uint32_t window) {
    const auto v = Values(window, XCB_ATOM_WM_TRANSIENT_FOR);
    return v.empty() ? 0 : v[0];
}

std::vector<std::string> XProperties::AtomNames(std::uint32_t window, const char* property) {
    std::vector<std::string> names;
    for (const std::uint32_t atom : Values(window, Atom(property))) {
        xcb_get_atom_name_reply_t* reply =
            xcb_get_atom_name_reply(c_, xcb_get_atom_name(c_, atom), nullptr);
        // An atom whose name cannot be read is skipped rather than listed empty.
        if (!reply) continue;
        names.emplace_back(xcb_get_atom_name_name(reply), xcb_get_atom_name_name_length(reply));
        std::free(reply);
    }
    return names;
}

void XProperties::Activate(std::uint32_t window) {
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = window;
    m.type = Atom("_NET_ACTIVE_WINDOW");
    m.data.data32[0] = 2;  // from a pager or taskbar, as a user's click
    m.data.data32[1] = XCB_CURRENT_TIME;
    // Sent to the root with SubstructureRedirect and SubstructureNotify, so the window manager,
    // which selects redirect on the root, receives the request.
    xcb_send_event(c_, 0, root_,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&m));
    xcb_flush(c_);
}

}  // namespace daduzo::testing
