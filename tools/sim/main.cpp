// daduzo-sim: runs the simulated call centre until interrupted.
#include <csignal>
#include <iostream>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "bridge/bridge.h"
#include "bridge/broker_users.h"
#include "bridge/nats_server_process.h"
#include "daduzo_version.h"
#include "sim_arguments.h"
#include "simulator.h"

namespace {

using daduzo::sim::SimConfig;

// Every workstation (one per agent's extension) may read its extension's,
// its channel's and every agent code's subjects and the queue subject, and
// publish nothing; any agent of the call centre may sit anywhere.
std::string BrokerUsers(const SimConfig& config, const std::string& bridge_password) {
    // Agent codes are gathered first because WorkstationSubjects needs the full list of codes for
    // every desk.
    std::vector<std::string> codes;
    for (const auto& a : config.agents) codes.push_back(a.code);
    // The bridge logs in with the per-run random password, the same value that is later put into
    // Bridge::Options.
    std::vector<std::string> users{daduzo::BridgeUser("bridge", bridge_password)};
    for (const auto& a : config.agents) {
        // Only Ramal and Canal are filled in; the rest of this AgentState keeps its defaults while
        // the subject list is built.
        daduzo::AgentState desk;
        desk.Ramal = a.ramal;
        desk.Canal = a.canal;
        // User names follow the extension, so ramal 2001 gives ws2001; every workstation user
        // shares the fixed password daduzo-sim.
        users.push_back(daduzo::WorkstationUser("ws" + a.ramal, "daduzo-sim",
                                                daduzo::WorkstationSubjects(desk, codes)));
    }
    return daduzo::AuthorizationBlock(users);
}

// Draws 24 characters from a 36-character alphabet through std::random_device; each run makes a
// new one, used only for the bridge user.
std::string RandomPassword() {
    std::random_device device;
    std::string p;
    for (int i = 0; i < 24; ++i) p += "abcdefghijklmnopqrstuvwxyz0123456789"[device() % 36];
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace daduzo::sim;
    Arguments args;
    try {
        // argv[0] is skipped, so ParseArguments sees only the options.
        args = ParseArguments({argv + 1, argv + argc});
    } catch (const UsageError& e) {
        std::cerr << "daduzo-sim: " << e.what() << "\n\n" << kUsage;
        // Exit status 2 marks a usage error, 1 a failure at run time and 0 success.
        return 2;
    }
    if (args.help) {
        std::cout << kUsage;
        return 0;
    }
    if (args.version) {
        std::cout << "daduzo-sim " DADUZO_VERSION "\n";
        return 0;
    }
    // Block the stop signals before any thread starts, so that only sigwait sees them.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    // With SIGPIPE ignored, writing to a peer that has closed its socket gives the writer an error
    // instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        Simulator sim(args.options);
        sim.Start();
        const auto& o = args.options;
        // Ports are read back from the simulator, so a requested port of 0 is shown as the one
        // actually bound; the first AMI user is the one printed here and later given to the
        // bridge.
        std::cout << "daduzo-sim: AMI on " << o.address << ":" << sim.ami_port() << " (user "
                  << sim.config().ami_users.front().user << "), web service on http://" << o.address
                  << ":" << sim.http_port() << "/phpagi20/zerovEvivEderu/, control on http://"
                  << o.address << ":" << sim.http_port() << "/sim/state; seed " << sim.seed()
                  << std::endl;
        // The many-desks pipeline: this AMI server -> daduzo-bridge -> nats-server.
        std::unique_ptr<daduzo::NatsServerProcess> broker;
        std::unique_ptr<daduzo::Bridge> bridge;
        // nats_port is 0 unless --nats was given, so without it broker and bridge stay null and
        // their resets below do nothing.
        if (args.nats_port != 0) {
            const std::string password = RandomPassword();
            broker = std::make_unique<daduzo::NatsServerProcess>(
                BrokerUsers(sim.config(), password), o.address, args.nats_port);
            broker->Start();
            // The mutex is shared with the log function so that concurrent calls do not interleave
            // their lines; the shared_ptr keeps it alive as long as any copy of that function.
            auto out = std::make_shared<std::mutex>();
            const auto& ami_user = sim.config().ami_users.front();
            daduzo::Bridge::Options options;
            options.ami_host = o.address;
            options.ami_port = sim.ami_port();
            options.ami_user = ami_user.user;
            options.ami_secret = ami_user.secret;
            options.nats_url = broker->url();
            options.nats_user = "bridge";
            options.nats_password = password;
            options.log = [out](const std::string& line) {
                std::lock_guard lock(*out);
                std::cerr << "daduzo-bridge: " << line << std::endl;
            };
            bridge = std::make_unique<daduzo::Bridge>(std::move(options));
            std::cout << "daduzo-sim: nats-server on " << broker->url()
                      << ", fed by daduzo-bridge; desktops add to config.ini: Nats:="
                      << broker->url() << " and UserNats:=/PassNats:= for user ws<extension>, "
                      << "password daduzo-sim (enciphered with daduzo-credentials)" << std::endl;
        }
        int signal = 0;
        // Blocks until SIGINT or SIGTERM arrives; the mask set above keeps either signal from
        // ending the process first.
        sigwait(&stop_signals, &signal);
        // Teardown runs in reverse: the bridge, a client of both the AMI server and the broker,
        // goes first, then the broker, then the simulator.
        bridge.reset();
        broker.reset();
        sim.Stop();
    } catch (const std::exception& e) {
        // Any exception thrown while loading the configuration, binding ports or starting the
        // pipeline ends here with status 1.
        std::cerr << "daduzo-sim: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
