/*
 * Gets an agent's new password from the environment or, failing that, by asking twice on the
 * terminal with echo off. ReadHidden handles one prompt and puts the terminal's modes back
 * afterwards. The public function opens the terminal, asks for the second entry only after the
 * first, and gives a password only when both entries match.
 */
#include "server/terminal_password.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

namespace daduzo::server {

namespace {

// One line from the terminal with echo off; nullopt at end of input.
std::optional<std::string> ReadHidden(int tty, const std::string& prompt) {
    (void)!::write(tty, prompt.data(), prompt.size());
    termios saved{};
    // tcgetattr fails when the descriptor is not a terminal; then echo is left alone and the line
    // is still read.
    const bool is_terminal = tcgetattr(tty, &saved) == 0;
    if (is_terminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(tty, TCSAFLUSH, &quiet);
    }
    std::string line;
    char c = 0;
    bool got_any = false;
    while (::read(tty, &c, 1) == 1) {
        got_any = true;
        if (c == '\n') break;
        line += c;
    }
    if (is_terminal) tcsetattr(tty, TCSAFLUSH, &saved);
    (void)!::write(tty, "\n", 1);
    // Only end of input before any byte gives nullopt; an empty line (just Enter) gives an empty
    // string.
    if (!got_any) return std::nullopt;
    if (line.ends_with('\r')) line.pop_back();
    return line;
}

}  // namespace

std::optional<std::string> AgentPasswordFromEnvironmentOrTerminal(const std::string& code,
                                                                  std::ostream& err) {
    if (const char* env = std::getenv("DADUZO_AGENT_PASSWORD"); env != nullptr) return env;
    const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (tty < 0) {
        err << "daduzo-server: no password: set DADUZO_AGENT_PASSWORD, or run the command on a "
               "terminal\n";
        return std::nullopt;
    }
    auto first = ReadHidden(tty, "Password for agent " + code + ": ");
    auto second = first ? ReadHidden(tty, "Again: ") : std::nullopt;
    ::close(tty);
    if (!first || !second) {
        err << "daduzo-server: no password given\n";
        return std::nullopt;
    }
    if (*first != *second) {
        err << "daduzo-server: the two passwords differ; nothing was changed\n";
        return std::nullopt;
    }
    return first;
}

}  // namespace daduzo::server
