#include "desktop_session.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace daduzo::testing {

namespace {

constexpr int kStartLimitMs = 20000;

// Starts `argv` (with "{fd}" replaced by the write end of a pipe) and reads
// the first line it writes there.
pid_t SpawnAndReadLine(std::vector<std::string> argv, std::string& line) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    for (auto& a : argv) {
        const auto at = a.find("{fd}");
        if (at != std::string::npos) a.replace(at, 4, std::to_string(fds[1]));
    }
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = -1;
    const int err = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (err != 0) {
        close(fds[0]);
        throw std::runtime_error("cannot start " + argv[0]);
    }
    line.clear();
    char c = 0;
    pollfd p{fds[0], POLLIN, 0};
    while (poll(&p, 1, kStartLimitMs) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') line += c;
    close(fds[0]);
    if (line.empty()) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        throw std::runtime_error(argv[0] + " did not start");
    }
    return pid;
}

void Stop(pid_t pid) {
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
        x_ = SpawnAndReadLine(
            {"Xvfb", "-displayfd", "{fd}", "-nolisten", "tcp", "-screen", "0", "1024x768x24"},
            number);
        display_ = ":" + number;
    } catch (...) {
        Stop(bus_);
        throw;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", bus_address_.c_str(), 1);
    setenv("DISPLAY", display_.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
}

DesktopSession::~DesktopSession() {
    Stop(x_);
    Stop(bus_);
}

}  // namespace daduzo::testing
