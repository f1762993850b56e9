/*
 * Turns the desktop program's arguments into a CommandLine and builds the --help text.
 * ParseCommandLine walks the arguments once: -h/--help and --version set flags, at most one word
 * that opens with a URI scheme becomes the link, and anything else throws CommandLineError.
 * ProgramUsage appends fixed prose, then one aligned row per entry of kKeyHelp, then the exit
 * statuses.
 */
#include "core/command_line.h"

#include <array>
#include <string_view>

namespace daduzo {

namespace {

// One --help row; a meaning may already hold line breaks followed by 16 spaces, so its
// continuation lines sit under its first line.
struct KeyHelp {
    std::string_view key;
    std::string_view meaning;
};

// Where a key's meaning begins on its line.
constexpr char kIndent[] = "                ";

// Every key of the config reader (a unit test holds them equal).
constexpr std::array<KeyHelp, 19> kKeyHelp = {{
    {"Ramal:=", "the agent's extension, e.g. 2001"},
    {"Canal:=", "the extension's channel, e.g. PJSIP/2001"},
    {"Serv:=",
     "the server: AMI on TCP 5038 and the web service at\n"
     "                http://<Serv>/phpagi20/zerovEvivEderu/"},
    {"OnTop:=", "S: the windows stay above the others"},
    {"OnLog:=", "S: log mode (activity log views, larger window, SalvaLog)"},
    {"Web:=", "screen-pop address, with %ramal% %bina% %fila% %dac%"},
    {"Versao:=", "the main window's caption"},
    {"UserSrv:=", "the AMI user name, as daduzo-credentials encipher prints it"},
    {"PassSrv:=", "the AMI secret, as daduzo-credentials encipher prints it"},
    {"WebDac:=", "DAC|address: the screen pop for calls of that DAC (repeatable)"},
    {"Notifica:=", "N: no desktop notification of a new call"},
    {"Bandeja:=", "N: no tray icon"},
    {"Destaca:=", "S: a new call also brings the window to the front"},
    {"LimiteLog:=", "log mode: the most its file may take, in MB (default 256)"},
    {"Nats:=",
     "broker mode: events come from this NATS broker, fed by\n"
     "                daduzo-bridge (nats://host:4222, tls://...; several\n"
     "                comma-separated), instead of an AMI session"},
    {"UserNats:=", "broker mode: the broker user, enciphered"},
    {"PassNats:=", "broker mode: the broker user's password, enciphered"},
    {"PrefixoInternacional:=",
     "what the + of a telephone link becomes, e.g. 00 (dropped without it)"},
    {"DiscaLink:=", "S: a telephone link is dialled at once when no call is up"},
}};

// "tel:...", "callto:...": a URI scheme (a letter, then letters, digits, "+",
// "-" or "."), then a colon.
bool StartsWithScheme(const std::string& a) {
    // The scheme is everything before the first colon, e.g. "tel" in "tel:+55-11"; a colon at
    // index 0 would leave it empty, so that is refused.
    const auto colon = a.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!letter(a[0])) return false;
    for (std::size_t i = 1; i < colon; ++i) {
        const char c = a[i];
        // "callto" passes on letters alone, while "2001:x" fails on its first character and "a
        // b:x" fails on the space.
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

}  // namespace

// Flags may repeat, and help or version does not stop the scan, so a later bad argument still
// throws.
CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine line;
    for (const std::string& a : args) {
        if (a == "-h" || a == "--help") {
            line.help = true;
        } else if (a == "--version") {
            line.version = true;
        } else if (a.size() > 1 && a.front() == '-') {
            throw CommandLineError("unknown option " + a);
        } else if (StartsWithScheme(a)) {
            // A second link throws even when it equals the first.
            if (!line.link.empty()) throw CommandLineError("one link at a time");
            line.link = a;
        } else {
            throw CommandLineError("unexpected argument " + a);
        }
    }
    return line;
}

std::string ProgramUsage() {
    std::string out =
        "Usage: daduzo [OPTIONS] [LINK]\n"
        "\n"
        "The call-centre agent's desktop. Reads config.ini from the working directory\n"
        "(daduzo-launch starts it in ~/.config/daduzo, as the menu entry does), logs in\n"
        "to the Asterisk manager interface of Serv only to listen, and asks the\n"
        "call-centre web service for everything it shows and does. One desk runs per\n"
        "user and folder: a second start brings the running desk's window forward,\n"
        "hands it the link, and ends.\n"
        "\n"
        "LINK is a telephone link, tel:+55-11-3333-4444 or callto:..., as a browser\n"
        "hands it over: its number goes into the number field, to be dialled with\n"
        "Enter or the dial key (at once with DiscaLink:=S, when no call is up).\n"
        "\n"
        "  -h, --help    this text\n"
        "  --version     the version\n"
        "\n"
        "config.ini, one key a line, as in Ramal:=2001 (nothing after the value):\n";
    for (const KeyHelp& k : kKeyHelp) {
        // Keys shorter than 14 are padded to 14, so after the two leading spaces every meaning
        // starts at column 16, the width of kIndent: "Ramal:=" (7) gets 7 spaces, while
        // "PrefixoInternacional:=" (22) breaks the line and its meaning starts after kIndent.
        std::string key(k.key);
        // A key too long for the column has its meaning on the next line.
        key = key.size() < 14 ? key + std::string(14 - key.size(), ' ') : key + "\n" + kIndent;
        out += "  " + key + std::string(k.meaning) + "\n";
    }
    out +=
        "\n"
        "Exit status: 0 when the window is closed or a running desk took the start over,\n"
        "1 when a desk runs in the folder but does not answer, 2 on a wrong command line.\n";
    return out;
}

}  // namespace daduzo
