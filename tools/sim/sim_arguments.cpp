/*
 * Turns the command-line words into an Arguments value without printing anything: each word is
 * either a flag, or an option from kValueOptions that consumes the next word, which SetValue
 * checks and stores. Numbers go through Whole for integers in a closed range or Rate for a decimal
 * rate, and any bad word raises UsageError with a one-line reason that main prints above kUsage.
 */
#include "sim_arguments.h"

#include <charconv>

namespace daduzo::sim {

const char* const kUsage =
    "Usage: daduzo-sim [options]\n"
    "A simulated call centre: an Asterisk manager interface (AMI) and the call-centre\n"
    "web service, for trying Daduzo out and for its tests.\n"
    "\n"
    "  --address ADDR           listen on ADDR (default 127.0.0.1)\n"
    "  --ami-port N             AMI port (default 5038; 0 picks a free one)\n"
    "  --http-port N            web-service port (default 80; 0 picks a free one)\n"
    "  --config FILE            agents, queues and pause reasons as JSON\n"
    "                           (default: the built-in call centre)\n"
    "  --seed N                 repeat the random traffic of an earlier run\n"
    "  --call-interval MIN-MAX  a new caller every MIN to MAX seconds (default 20-40);\n"
    "                           0 for no generated callers\n"
    "  --events-per-second N    background AMI events that concern no agent (default 0)\n"
    "  --timestamp-events       a Timestamp header on every event, as Asterisk's\n"
    "                           timestampevents=yes gives\n"
    "  --nats N                 also run nats-server on port N of ADDR and daduzo-bridge\n"
    "                           between it and the AMI server: desktops whose config.ini\n"
    "                           has Nats:= read their events there (see docs/NATS.md)\n"
    "  --verbose                print each web request and its status\n"
    "  -h, --help               this text\n"
    "  --version                the version\n";

namespace {

// Parses the whole string as a decimal long long and checks it against [min, max] before narrowing
// to T. Trailing text, overflow or a value out of range all raise UsageError. For example,
// --ami-port 70000 parses but exceeds 65535, and 80x stops at the x, so end falls short of the
// string's end.
template <class T>
T Whole(const std::string& option, const std::string& value, T min, T max) {
    long long v = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
    if (ec != std::errc() || end != value.data() + value.size() ||
        v < static_cast<long long>(min) || v > static_cast<long long>(max)) {
        throw UsageError(option + " needs a whole number from " + std::to_string(min) + " to " +
                         std::to_string(max) + ", not \"" + value + "\"");
    }
    return static_cast<T>(v);
}

void CallInterval(const std::string& value, SimOptions& o) {
    // Without a dash only 0 is accepted, and it sets both bounds to 0, which the usage text gives
    // as no generated callers. With a dash, each side must be 1 to 86400 seconds, so 20-40 gives
    // min 20 and max 40, while 40-20 is refused.
    const auto dash = value.find('-');
    if (dash == std::string::npos) {
        o.call_min_seconds = o.call_max_seconds = Whole<int>("--call-interval", value, 0, 0);
        return;
    }
    o.call_min_seconds = Whole<int>("--call-interval", value.substr(0, dash), 1, 86400);
    o.call_max_seconds = Whole<int>("--call-interval", value.substr(dash + 1), 1, 86400);
    if (o.call_max_seconds < o.call_min_seconds) {
        throw UsageError("--call-interval MIN-MAX needs MIN <= MAX");
    }
}

// std::stod throws on text without a number; v then stays -1 and used stays 0, so the check below
// rejects it. The negated range test also rejects NaN, because every comparison with NaN is false;
// 1.5 is accepted, 1.5x is not.
double Rate(const std::string& value) {
    std::size_t used = 0;
    double v = -1;
    try {
        v = std::stod(value, &used);
    } catch (const std::exception&) {
    }
    if (used != value.size() || !(v >= 0 && v <= 10000)) {
        throw UsageError("--events-per-second needs a number from 0 to 10000, not \"" + value +
                         "\"");
    }
    return v;
}

constexpr const char* kValueOptions[] = {
    "--address", "--ami-port",      "--http-port", "--config",
    "--seed",    "--call-interval", "--nats",      "--events-per-second"};

// A word that is neither a flag nor listed here is an error in ParseArguments.
bool TakesValue(const std::string& option) {
    for (const char* known : kValueOptions) {
        if (option == known) return true;
    }
    return false;
}

// Reached only for words that TakesValue accepted, so the final branch stands for
// --events-per-second; an option added to kValueOptions without its own branch would be parsed as
// a rate.
void SetValue(const std::string& a, const std::string& v, Arguments& out) {
    auto& o = out.options;
    if (a == "--address") {
        o.address = v;
    } else if (a == "--ami-port") {
        o.ami_port = Whole<unsigned short>(a, v, 0, 65535);
    } else if (a == "--http-port") {
        o.http_port = Whole<unsigned short>(a, v, 0, 65535);
    } else if (a == "--config") {
        o.config_path = v;
    } else if (a == "--seed") {
        o.seed = Whole<std::uint64_t>(a, v, 0, 1'000'000'000'000'000'000ULL);
    } else if (a == "--call-interval") {
        CallInterval(v, o);
    } else if (a == "--nats") {
        // Unlike the listening ports, 0 is refused here, because 0 in Arguments means the pipeline
        // is off.
        out.nats_port = Whole<unsigned short>(a, v, 1, 65535);
    } else {
        o.events_per_second = Rate(v);
    }
}

}  // namespace

Arguments ParseArguments(const std::vector<std::string>& args) {
    Arguments out;
    auto& o = out.options;
    // Words are read left to right, so a repeated option keeps its last value, and --help or
    // --version does not stop later words from being checked.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            out.help = true;
        } else if (a == "--version") {
            out.version = true;
        } else if (a == "--verbose") {
            o.verbose = true;
        } else if (a == "--timestamp-events") {
            o.timestamp_events = true;
        } else if (!TakesValue(a)) {
            // A lone "-" counts as an unexpected argument, not an unknown option.
            throw UsageError(a.size() > 1 && a.front() == '-' ? "unknown option " + a
                                                              : "unexpected argument " + a);
        } else if (i + 1 >= args.size()) {
            throw UsageError(a + " needs a value");
        } else {
            // The next word is taken as the value even if it starts with a dash, so --address
            // --verbose sets the address to --verbose.
            SetValue(a, args[++i], out);
        }
    }
    return out;
}

}  // namespace daduzo::sim
