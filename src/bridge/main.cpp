// daduzo-bridge: one AMI session for the whole call centre, fanned out to the
// desktops through a NATS broker. See docs/NATS.md.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <future>
#include <iostream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ami/nats_client.h"
#include "bridge/bridge.h"
#include "bridge/broker_users.h"
#include "core/config_file.h"
#include "daduzo_version.h"

namespace {

// SIGTERM or SIGINT end the process within this, whatever the links do.
constexpr std::chrono::milliseconds kStopLimit{1500};

// Printed for --help, and after the problem on any wrong command line. It covers both modes: the
// bridge itself and the --workstation printer.
constexpr char kUsage[] =
    "usage: daduzo-bridge --ami HOST[:PORT] --ami-user USER --nats URL [--nats-user USER]\n"
    "  The secrets come from the environment: DADUZO_AMI_SECRET (the AMI user's secret)\n"
    "  and DADUZO_NATS_PASSWORD (the broker user's password, when --nats-user is given).\n"
    "  URL: nats://host:4222 or tls://host:4222; several, comma-separated, for a cluster.\n"
    "\n"
    "       daduzo-bridge --workstation [--config FILE] [--user USER] [--ramal EXT]\n"
    "                     [--canal CHANNEL] [--agentes CODE,CODE...]\n"
    "  Prints the nats-server user entry of one workstation: it may read the subjects of\n"
    "  its extension, its channel, the listed agents and the queue, and publish nothing.\n"
    "  FILE is the workstation's config.ini (Ramal, Canal and UserNats); options win over\n"
    "  it. USER defaults to ws<EXT>. The password is DADUZO_WORKSTATION_PASSWORD (a clear\n"
    "  password or a bcrypt hash) or a placeholder to replace.\n"
    "\n"
    "  -h, --help    this text\n"
    "  --version     the version\n";

// Exit status 2 marks a wrong command line. main uses 1 for a set-up or run fault and 0 for a
// normal stop.
[[noreturn]] void Usage(const std::string& problem) {
    std::cerr << "daduzo-bridge: " << problem << "\n" << kUsage;
    std::exit(2);
}

// --help and --version end the program; anything else not in `known` is a
// wrong command line.
void CheckOption(const std::string& arg, std::initializer_list<const char*> known) {
    // Help and version are honoured at any option position. Both callers skip over an option's
    // value, so a value that happens to read "--help" never reaches this check.
    if (arg == "-h" || arg == "--help") {
        std::cout << kUsage;
        std::exit(0);
    }
    if (arg == "--version") {
        std::cout << "daduzo-bridge " DADUZO_VERSION "\n";
        std::exit(0);
    }
    for (const char* k : known) {
        if (arg == k) return;
    }
    // A lone "-" counts as an unexpected argument, not an option, because of the size test. So
    // "-x" gives "unknown option -x" and "foo" gives "unexpected argument foo".
    Usage(arg.size() > 1 && arg.front() == '-' ? "unknown option " + arg
                                               : "unexpected argument " + arg);
}

// An unset variable and an empty one both give "", so every caller treats them alike.
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr ? v : "";
}

// Empty items are dropped. For example, "a,,b," traces as: "a" (start 0, comma 1), nothing at 2,
// "b" (start 3, comma 4), then nothing at 5. The `<=` in the loop lets a last item that has no
// comma after it be taken, and an empty list gives no items.
std::vector<std::string> Split(const std::string& list) {
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        if (comma > start) items.push_back(list.substr(start, comma - start));
        start = comma + 1;
    }
    return items;
}

// Scanning starts at argv[2], because argv[1] is "--workstation". --config is loaded when it is
// met. The extension and channel are held aside and applied after the loop, so they win over the
// file whatever their order. A repeated --agentes keeps only its last list.
int PrintWorkstation(int argc, char** argv) {
    daduzo::AgentState desk;
    std::string user, ramal, canal;
    std::vector<std::string> agents;
    bool has_ramal = false, has_canal = false;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        CheckOption(arg, {"--config", "--user", "--ramal", "--canal", "--agentes"});
        // Every option of this mode takes a value, so a trailing option with nothing after it is a
        // wrong command line.
        if (i + 1 >= argc) Usage("missing value after " + arg);
        const std::string value = argv[++i];
        if (arg == "--config") {
            daduzo::LoadConfig(value, desk);
        } else if (arg == "--user") {
            user = value;
        } else if (arg == "--ramal") {
            ramal = value, has_ramal = true;
        } else if (arg == "--canal") {
            canal = value, has_canal = true;
        } else if (arg == "--agentes") {
            agents = Split(value);
        } else {
            Usage("unknown option " + arg);
        }
    }
    if (has_ramal) desk.Ramal = ramal;
    if (has_canal) desk.Canal = canal;
    if (desk.Ramal.empty()) Usage("the workstation's extension is needed (--ramal or Ramal:=)");
    // The user is chosen in this order: --user first, then UserNats from the file, then "ws" plus
    // the extension. For example, extension 2001 with neither set gives ws2001.
    if (user.empty()) user = desk.UserNats.empty() ? "ws" + desk.Ramal : desk.UserNats;
    std::string password = Env("DADUZO_WORKSTATION_PASSWORD");
    // With no password in the environment, a visible placeholder goes into the entry for the
    // operator to replace by hand.
    if (password.empty()) password = "<password of " + user + ">";

    const std::vector<std::string> subjects = daduzo::WorkstationSubjects(desk, agents);
    // When no subject begins with daduzo.ramal., the extension has no subject of its own. Such an
    // entry would read nothing useful, so it is refused, and main turns the exception into exit 1.
    if (std::none_of(subjects.begin(), subjects.end(),
                     [](const std::string& s) { return s.starts_with("daduzo.ramal."); })) {
        throw std::invalid_argument("extension \"" + desk.Ramal +
                                    "\" can never appear in an event");
    }
    const std::string entry = daduzo::WorkstationUser(user, password, subjects);
    // The indented comment line comes before the entry, so the whole output can be pasted into the
    // users list as it is.
    std::cout << "    # workstation " << user << " (extension " << desk.Ramal
              << "); goes in the users list of nats-server's authorization block\n"
              << entry;
    return 0;
}

// In bridge mode every option takes a value. Errors exit through Usage with status 2, and Usage is
// not inside main's try.
daduzo::Bridge::Options Parse(int argc, char** argv) {
    daduzo::Bridge::Options o;
    bool ami = false, nats = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        CheckOption(arg, {"--ami", "--ami-user", "--nats", "--nats-user"});
        if (i + 1 >= argc) Usage("missing value after " + arg);
        const std::string value = argv[++i];
        if (arg == "--ami") {
            ami = true;
            // The last colon splits host from port: "pbx:5039" gives host pbx and port 5039. With
            // no colon the whole value is the host and ami_port keeps its default.
            const auto colon = value.rfind(':');
            o.ami_host = value.substr(0, colon);
            if (colon != std::string::npos) {
                char* end = nullptr;
                const long port = std::strtol(value.c_str() + colon + 1, &end, 10);
                // Trailing text such as "pbx:50x" leaves `end` on 'x' and is refused. "pbx:"
                // parses no digits, so port is 0 and it fails the range test.
                if (*end != '\0' || port < 1 || port > 65535) Usage("bad AMI port in " + value);
                o.ami_port = static_cast<std::uint16_t>(port);
            }
        } else if (arg == "--ami-user") {
            o.ami_user = value;
        } else if (arg == "--nats") {
            nats = true;
            o.nats_url = value;
        } else if (arg == "--nats-user") {
            o.nats_user = value;
        } else {
            Usage("unknown option " + arg);
        }
    }
    // The flags record that --ami and --nats were given at all. --ami-user must also be non-empty.
    if (!ami || !nats || o.ami_user.empty()) Usage("--ami, --ami-user and --nats are needed");
    // The secrets are read from the environment, never from argv. Whether they are empty is judged
    // later, in CheckSetUp.
    o.ami_secret = Env("DADUZO_AMI_SECRET");
    o.nats_password = Env("DADUZO_NATS_PASSWORD");
    return o;
}

// What the bridge cannot run without, found before anything connects: one
// line each, and exit 1.
void CheckSetUp(const daduzo::Bridge::Options& o) {
    // Each failure throws std::invalid_argument, which main prints as one line before returning 1.
    if (o.ami_secret.empty()) {
        throw std::invalid_argument("DADUZO_AMI_SECRET is not set: the secret of AMI user \"" +
                                    o.ami_user + "\" comes from the environment");
    }
    // The broker password is needed only when a broker user was named.
    if (!o.nats_user.empty() && o.nats_password.empty()) {
        throw std::invalid_argument(
            "DADUZO_NATS_PASSWORD is not set: the password of broker user \"" + o.nats_user +
            "\" comes from the environment");
    }
    try {
        // Only the check is wanted here, so the parsed list is discarded. Its message gains a
        // "--nats: " prefix so the operator knows which option is wrong.
        daduzo::ParseServerList(o.nats_url);
    } catch (const std::invalid_argument& e) {
        throw std::invalid_argument(std::string("--nats: ") + e.what());
    }
}

// Stops the bridge on another thread and waits at most `limit`: the process
// ends in time even if a link hangs in a system call.
void StopWithin(std::unique_ptr<daduzo::Bridge> bridge, std::chrono::milliseconds limit, int code) {
    // The promise is held through a shared_ptr so the detached thread can still set it after this
    // function has stopped waiting.
    auto done = std::make_shared<std::promise<void>>();
    auto stopped = done->get_future();
    std::thread([bridge = std::move(bridge), done]() mutable {
        // The Bridge's destructor runs here, on the detached thread, so a hang inside it cannot
        // hold up the time limit.
        bridge.reset();
        done->set_value();
    }).detach();
    // If the bridge stops in time, control returns and main exits normally with `code`.
    if (stopped.wait_for(limit) == std::future_status::ready) return;
    std::cerr << "daduzo-bridge: stopped without waiting for the links any longer" << std::endl;
    // std::_Exit ends the process at once, without atexit handlers or static destructors, so the
    // still-blocked thread cannot delay the exit.
    std::_Exit(code);
}
}  // namespace

int main(int argc, char** argv) {
    // --workstation is recognised only as the first argument. Any exception in that mode is
    // printed and gives exit 1.
    if (argc > 1 && std::strcmp(argv[1], "--workstation") == 0) {
        try {
            return PrintWorkstation(argc, argv);
        } catch (const std::exception& e) {
            std::cerr << "daduzo-bridge: " << e.what() << "\n";
            return 1;
        }
    }
    daduzo::Bridge::Options options = Parse(argc, argv);
    try {
        CheckSetUp(options);
    } catch (const std::exception& e) {
        std::cerr << "daduzo-bridge: " << e.what() << "\n";
        return 1;
    }
    // The mutex lives in a shared_ptr captured by value, so every copy of `print` shares it and
    // keeps it alive. That includes the copies held in log and fatal inside the bridge.
    auto out = std::make_shared<std::mutex>();
    const auto print = [out](const std::string& line) {
        // Under the lock: localtime reads the time zone state, shared by every thread.
        std::lock_guard lock(*out);
        const std::time_t now = std::time(nullptr);
        char stamp[32];
        // The 32-byte buffer holds the 19-character stamp and its terminator.
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
        std::cerr << stamp << " " << line << std::endl;
    };
    options.log = print;
    // A fault of the set-up ends the run: printed here, then the main thread
    // is woken to stop the bridge and exit 1.
    options.fatal = [print](const std::string& line) {
        print(line);
        ::kill(::getpid(), SIGUSR1);
    };

    // Every thread starts with these blocked, so that only sigwait sees them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGUSR1);
    // The mask must be set before the Bridge is made. Threads inherit the mask of the thread that
    // creates them, and the Bridge's threads are started in its constructor.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::unique_ptr<daduzo::Bridge> bridge;
    try {
        // A construction failure is reported as one line with exit 1. No stop is needed, since no
        // bridge exists.
        bridge = std::make_unique<daduzo::Bridge>(options);
    } catch (const std::exception& e) {
        std::cerr << "daduzo-bridge: " << e.what() << "\n";
        return 1;
    }
    int sig = 0;
    // main sleeps here for the whole run, until one of the three blocked signals is pending.
    sigwait(&signals, &sig);
    // A SIGUSR1 was already logged by `fatal`, so only an outside stop is announced.
    if (sig != SIGUSR1) print("parando (" + std::string(strsignal(sig)) + ")");
    // A fault raised through SIGUSR1 ends with 1, while SIGINT or SIGTERM end with 0.
    const int code = sig == SIGUSR1 ? 1 : 0;
    StopWithin(std::move(bridge), kStopLimit, code);
    return code;
}
