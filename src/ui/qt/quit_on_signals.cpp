/*
 * Turns termination signals into an ordinary exit of the Qt event loop. The signal handler only
 * writes the signal's number into a nonblocking pipe. A socket notifier watches the pipe's read
 * end and wakes the event loop, which empties the pipe and exits with code 0.
 */
#include "ui/qt/quit_on_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>

namespace daduzo {

namespace {

int g_pipe[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Only what is safe in a handler: the signal's number goes down a pipe.
extern "C" void OnSignal(int signal) {
    std::signal(signal, SIG_DFL);
    const unsigned char n = static_cast<unsigned char>(signal);
    // write may change errno, which the interrupted code could be about to read.
    const int saved = errno;
    [[maybe_unused]] const ssize_t ignored = ::write(g_pipe[1], &n, 1);
    errno = saved;
}

}  // namespace

void QuitOnTerminationSignals() {
    // A later call reuses the pipe that is already open instead of making a new one.
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier =
        new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        unsigned char n = 0;
        while (::read(g_pipe[0], &n, 1) == 1) {
        }
        QCoreApplication::exit(0);
    });
    for (const int s : kSignals) {
        struct sigaction action {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        // SA_RESTART lets system calls interrupted by the signal resume instead of failing with
        // EINTR.
        action.sa_flags = SA_RESTART;
        ::sigaction(s, &action, nullptr);
    }
}

}  // namespace daduzo
