// daduzo-credentials: enciphers an AMI user name or secret into the form that
// config.ini stores under "UserSrv:=" and "PassSrv:=", and deciphers such a
// value back, with the same key as the program.

#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cipher.h"
#include "core/text.h"
#include "daduzo_version.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: daduzo-credentials encipher [TEXT]\n"
    "       daduzo-credentials decipher [VALUE]\n"
    "\n"
    "encipher  prints the stored form of TEXT, for the UserSrv:= and PassSrv:=\n"
    "          lines of config.ini. Without TEXT it is read from standard input\n"
    "          (without echo on a terminal), so that it stays out of the shell\n"
    "          history; one line end at its end is not part of it.\n"
    "decipher  prints the text of a stored VALUE (or of standard input).\n"
    "\n"
    "  -h, --help    this text\n"
    "  --version     the version\n"
    "\n"
    "Text is written to config.ini in Windows-1252: a character that code page\n"
    "cannot hold is refused. The stored form is obfuscated, not encrypted: anyone\n"
    "with this program can read it, so keep config.ini readable only by the agent.\n";

// Reported as one line on stderr, exit code 1.
struct Failure {
    std::string message;
};

// A wrong command line: one line on stderr, exit code 2.
struct UsageError {
    std::string message;
};

// Terminal settings captured before echo is turned off; RestoreEcho writes them back from the
// normal path and from the signal handler.
struct termios g_saved_termios;
// Set only after tcsetattr succeeded, so RestoreEcho never writes back settings that were not
// captured; sig_atomic_t because the signal handler reads it.
volatile std::sig_atomic_t g_echo_off = 0;

// Clears the flag, so a second call (the handler after a normal restore) does nothing.
void RestoreEcho() {
    if (g_echo_off) tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved_termios);
    g_echo_off = 0;
}

// A secret typed at a terminal is not shown; Ctrl-C must not leave echo off.
extern "C" void OnSignal(int sig) {
    RestoreEcho();
    // Back to the default action and raised again, so the process ends by the same signal with its
    // usual status, but with echo restored.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// The prompt goes to stderr so stdout carries only the result. If tcgetattr fails, the line is
// read with echo as it is. Handlers are installed before echo goes off, so no moment exists where
// Ctrl-C leaves it off.
std::string ReadLineWithoutEcho(const char* prompt) {
    std::cerr << prompt << std::flush;
    if (tcgetattr(STDIN_FILENO, &g_saved_termios) == 0) {
        struct termios quiet = g_saved_termios;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        std::signal(SIGINT, OnSignal);
        std::signal(SIGTERM, OnSignal);
        if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0) g_echo_off = 1;
    }
    std::string line;
    const bool got = static_cast<bool>(std::getline(std::cin, line));
    RestoreEcho();
    // The typed Enter was not echoed, so the line end is written here.
    std::cerr << '\n';
    // Only end of input with nothing typed fails; a last line without a line end is still
    // returned.
    if (!got && line.empty()) throw Failure{"no text was typed"};
    return line;
}

// All of standard input, less one final LF or CR LF.
std::string ReadInput(const char* prompt) {
    // A terminal gives one line; a pipe gives the whole stream, inner line breaks included.
    if (isatty(STDIN_FILENO)) return ReadLineWithoutEcho(prompt);
    std::string all(std::istreambuf_iterator<char>(std::cin), {});
    if (std::cin.bad())
        throw Failure{std::string("cannot read standard input: ") + std::strerror(errno)};
    // Only one line end is removed: "abc\r\n\r\n" becomes "abc\r\n".
    if (all.ends_with("\r\n")) {
        all.resize(all.size() - 2);
    } else if (all.ends_with('\n')) {
        all.pop_back();
    }
    return all;
}

// Terminal text (UTF-8) to the single-byte text the program deciphers.
std::string ToWindows1252(std::string_view utf8, const char* what) {
    // Input counts as UTF-8 only if repairing it changes nothing; a valid character can still fail
    // the conversion that follows.
    if (daduzo::text::RepairUtf8(utf8) != utf8) throw Failure{std::string(what) + " is not UTF-8"};
    const std::optional<std::string> bytes = daduzo::text::Utf8ToCp1252(utf8);
    if (!bytes) {
        throw Failure{std::string(what) + " has a character that Windows-1252 cannot hold"};
    }
    return *bytes;
}

std::string Encipher(const std::string& text) {
    return daduzo::EncifraTexto(ToWindows1252(text, "the text"), daduzo::DefaultKey());
}

// The value is made single-byte first, deciphered, and the result turned back into UTF-8 for the
// terminal; a daduzo::Error from deciphering becomes a Failure.
std::string Decipher(const std::string& value) {
    const std::string bytes = ToWindows1252(value, "the value");
    try {
        return daduzo::text::Cp1252ToUtf8(daduzo::DecifraTexto(bytes, daduzo::DefaultKey()));
    } catch (const daduzo::Error& e) {
        throw Failure{std::string("not a stored value: ") + e.what()};
    }
}

// Help and version are matched before any other dash word is refused. The dash check looks only at
// the command word, so "encipher -x" enciphers "-x". A lone "-" passes it and is then refused as
// an unknown command.
std::string Run(const std::vector<std::string>& args) {
    if (args.empty()) throw UsageError{"no command given"};
    const std::string& command = args[0];
    if (command == "--help" || command == "-h") return std::string(kUsage);
    if (command == "--version") return "daduzo-credentials " DADUZO_VERSION "\n";
    // After the command, a text may begin with "-": it is taken as it stands.
    if (command.size() > 1 && command.front() == '-') throw UsageError{"unknown option " + command};
    if (command != "encipher" && command != "decipher") {
        throw UsageError{"unknown command \"" + command + "\""};
    }
    if (args.size() > 2) throw UsageError{command + " takes one text; quote it if it has spaces"};
    if (command == "encipher") {
        return Encipher(args.size() == 2 ? args[1] : ReadInput("Text to encipher: ")) + "\n";
    }
    return Decipher(args.size() == 2 ? args[1] : ReadInput("Value to decipher: ")) + "\n";
}

}  // namespace

// Exit status 0 on success, 2 for a usage error, 1 for any other failure, std::exception included.
int main(int argc, char** argv) {
    try {
        const std::string out = Run(std::vector<std::string>(argv + 1, argv + argc));
        // Write and flush are both checked, so a closed pipe or full disk gives status 1 instead
        // of a silent success.
        if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout)) {
            throw Failure{std::string("cannot write the result: ") + std::strerror(errno)};
        }
        return 0;
    } catch (const UsageError& u) {
        std::cerr << "daduzo-credentials: " << u.message << " (try --help)\n";
        return 2;
    } catch (const Failure& f) {
        std::cerr << "daduzo-credentials: " << f.message << '\n';
    } catch (const std::exception& e) {
        std::cerr << "daduzo-credentials: " << e.what() << '\n';
    }
    return 1;
}
