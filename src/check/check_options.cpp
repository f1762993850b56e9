/*
 * Parses daduzo-check's command line into CheckOptions and holds its usage text. Every malformed
 * argument becomes a UsageError with a one-line reason, and numbers go through one range-checked
 * reader.
 */
#include "check/check_options.h"

#include <charconv>

namespace daduzo::check {

const char* const kCheckUsage =
    "Usage: daduzo-check [OPTIONS] [CONFIG]\n"
    "\n"
    "Checks a workstation before the agent's first day: reads CONFIG (default\n"
    "$XDG_CONFIG_HOME/daduzo/config.ini, where daduzo-launch starts the program),\n"
    "reports every key and whether the AMI credentials decipher, logs in to the\n"
    "manager interface of Serv, listens for events and tells whether the user's\n"
    "read classes cover the program's rules, logs off, asks the web service's\n"
    "read-only scripts for the extension, and shows the screen-pop addresses for\n"
    "a sample caller. It never calls a script that changes anything.\n"
    "When CONFIG names a broker (Nats:=), it logs in there instead of to AMI, with\n"
    "UserNats/PassNats: it tells which of the desk's subjects the broker refuses,\n"
    "listens for events, and warns when the user may publish.\n"
    "\n"
    "  --json            one JSON object on standard output instead of the report\n"
    "  --wait SECONDS    how long to listen to the events (default 5)\n"
    "  --agent CODE      agent for the agent's queues and name (default: the agent\n"
    "                    that the status answer names); when it logs in from the\n"
    "                    phone while the check listens, that proves whether the\n"
    "                    user reads its login (the dialplan class)\n"
    "  --caller NUMBER   sample caller for the screen-pop addresses\n"
    "  --ami-host HOST   AMI host instead of Serv (the program always uses Serv)\n"
    "  --ami-port PORT   AMI port instead of 5038 (the program always uses 5038)\n"
    "  -h, --help        this text\n"
    "  --version         the version\n"
    "\n"
    "The last line says whether the program would work, and names what could not\n"
    "be confirmed (a read class whose events did not come while it listened) and\n"
    "how to confirm it.\n"
    "\n"
    "Exit status: 0 when nothing failed, 1 when something does not work (the\n"
    "lines marked FAIL), 2 on a wrong command line.\n";

namespace {

// from_chars must consume the whole text and land within [min, max]. "5s" fails on the trailing s,
// "" and "+5" fail to parse, and "700" for --wait fails the 600 limit.
long Number(const std::string& option, const std::string& text, long min, long max) {
    long value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || value < min || value > max) {
        throw UsageError(option + " wants a whole number from " + std::to_string(min) + " to " +
                         std::to_string(max) + ", not \"" + text + "\"");
    }
    return value;
}

}  // namespace

// Flags may repeat, and the last value wins. --help and --version only set a flag, so a later bad
// argument still throws.
CheckOptions ParseCheckOptions(const std::vector<std::string>& args) {
    CheckOptions o;
    bool have_config = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Consumes the following argument by advancing i, so the loop skips it; a flag in last
        // place has no value and throws.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw UsageError(a + " wants a value");
            return args[++i];
        };
        if (a == "-h" || a == "--help") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--json") {
            o.json = true;
        } else if (a == "--wait") {
            // Whole seconds from 0 to 600, stored as milliseconds: --wait 60 stores 60000 ms.
            o.listen = std::chrono::seconds(Number(a, value(), 0, 600));
        } else if (a == "--agent") {
            o.agent = value();
        } else if (a == "--caller") {
            o.caller = value();
        } else if (a == "--ami-host") {
            o.ami_host = value();
        } else if (a == "--ami-port") {
            // The range 1..65535 means the cast to uint16_t loses nothing.
            o.ami_port = static_cast<std::uint16_t>(Number(a, value(), 1, 65535));
        } else if (a.starts_with("-") && a != "-") {
            throw UsageError("unknown option " + a);
        } else if (have_config) {
            throw UsageError("one config.ini at a time");
        } else {
            o.config = a;
            have_config = true;
        }
    }
    return o;
}

}  // namespace daduzo::check
