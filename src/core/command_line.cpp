#include "core/command_line.h"

#include <array>
#include <string_view>

namespace daduzo {

namespace {

struct KeyHelp {
    std::string_view key;
    std::string_view meaning;
};

// Every key of the config reader (a unit test holds them equal).
constexpr std::array<KeyHelp, 16> kKeyHelp = {{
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
    {"Nats:=",
     "broker mode: events come from this NATS broker, fed by\n"
     "                daduzo-bridge (nats://host:4222, tls://...; several\n"
     "                comma-separated), instead of an AMI session"},
    {"UserNats:=", "broker mode: the broker user, enciphered"},
    {"PassNats:=", "broker mode: the broker user's password, enciphered"},
}};

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine line;
    for (const std::string& a : args) {
        if (a == "-h" || a == "--help") {
            line.help = true;
        } else if (a == "--version") {
            line.version = true;
        } else if (a.size() > 1 && a.front() == '-') {
            throw CommandLineError("unknown option " + a);
        } else {
            throw CommandLineError("unexpected argument " + a);
        }
    }
    return line;
}

std::string ProgramUsage() {
    std::string out =
        "Usage: daduzo [OPTIONS]\n"
        "\n"
        "The call-centre agent's desktop. Reads config.ini from the working directory\n"
        "(daduzo-launch starts it in ~/.config/daduzo, as the menu entry does), logs in\n"
        "to the Asterisk manager interface of Serv only to listen, and asks the\n"
        "call-centre web service for everything it shows and does.\n"
        "\n"
        "  -h, --help    this text\n"
        "  --version     the version\n"
        "\n"
        "config.ini, one key a line, as in Ramal:=2001 (nothing after the value):\n";
    for (const KeyHelp& k : kKeyHelp) {
        std::string key(k.key);
        key.resize(14, ' ');
        out += "  " + key + std::string(k.meaning) + "\n";
    }
    out +=
        "\n"
        "Exit status: 0 when the window is closed, 2 on a wrong command line.\n";
    return out;
}

}  // namespace daduzo
