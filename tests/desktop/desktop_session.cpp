#include "desktop_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace daduzo::testing {

namespace {

constexpr int kStartLimitMs = 20000;

// Starts `argv` (with "{fd}" replaced by the write end of a pipe) and reads
// the first line it writes there. The child's output goes to /dev/null, and it
// is ended with this process, however this process ends.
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
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(127);
        close(fds[0]);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(fds[1]);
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
