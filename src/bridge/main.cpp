// daduzo-bridge: one AMI session for the whole call centre, fanned out to the
// desktops through a NATS broker. See docs/NATS.md.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <mutex>
#include <string>

#include "bridge/bridge.h"

namespace {

constexpr char kUsage[] =
    "usage: daduzo-bridge --ami HOST[:PORT] --ami-user USER --nats URL [--nats-user USER]\n"
    "  The secrets come from the environment: DADUZO_AMI_SECRET (the AMI user's secret)\n"
    "  and DADUZO_NATS_PASSWORD (the broker user's password, when --nats-user is given).\n"
    "  URL: nats://host:4222 or tls://host:4222; several, comma-separated, for a cluster.\n";

[[noreturn]] void Usage(const std::string& problem) {
    std::cerr << "daduzo-bridge: " << problem << "\n" << kUsage;
    std::exit(2);
}

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr ? v : "";
}

daduzo::Bridge::Options Parse(int argc, char** argv) {
    daduzo::Bridge::Options o;
    bool ami = false, nats = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::cout << kUsage;
            std::exit(0);
        }
        if (i + 1 >= argc) Usage("missing value after " + arg);
        const std::string value = argv[++i];
        if (arg == "--ami") {
            ami = true;
            const auto colon = value.rfind(':');
            o.ami_host = value.substr(0, colon);
            if (colon != std::string::npos) {
                char* end = nullptr;
                const long port = std::strtol(value.c_str() + colon + 1, &end, 10);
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
    if (!ami || !nats || o.ami_user.empty()) Usage("--ami, --ami-user and --nats are needed");
    o.ami_secret = Env("DADUZO_AMI_SECRET");
    o.nats_password = Env("DADUZO_NATS_PASSWORD");
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    daduzo::Bridge::Options options = Parse(argc, argv);
    std::mutex out;
    options.log = [&out](const std::string& line) {
        // Under the lock: localtime reads the time zone state, shared by every thread.
        std::lock_guard lock(out);
        const std::time_t now = std::time(nullptr);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
        std::cerr << stamp << " " << line << std::endl;
    };

    // Wait for the end on this thread; the bridge runs on its own.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    try {
        daduzo::Bridge bridge(options);
        int sig = 0;
        sigwait(&signals, &sig);
        options.log("parando (" + std::string(strsignal(sig)) + ")");
    } catch (const std::exception& e) {
        std::cerr << "daduzo-bridge: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
