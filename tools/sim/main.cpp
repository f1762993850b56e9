// daduzo-sim: runs the simulated call centre until interrupted.
#include <csignal>
#include <iostream>

#include "sim_arguments.h"
#include "simulator.h"

int main(int argc, char** argv) {
    using namespace daduzo::sim;
    Arguments args;
    try {
        args = ParseArguments({argv + 1, argv + argc});
    } catch (const UsageError& e) {
        std::cerr << "daduzo-sim: " << e.what() << "\n\n" << kUsage;
        return 2;
    }
    if (args.help) {
        std::cout << kUsage;
        return 0;
    }
    // Block the stop signals before any thread starts, so that only sigwait sees them.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    try {
        Simulator sim(args.options);
        sim.Start();
        const auto& o = args.options;
        std::cout << "daduzo-sim: AMI on " << o.address << ":" << sim.ami_port() << " (user "
                  << sim.config().ami_users.front().user << "), web service on http://" << o.address
                  << ":" << sim.http_port() << "/phpagi20/zerovEvivEderu/, control on http://"
                  << o.address << ":" << sim.http_port() << "/sim/state; seed " << sim.seed()
                  << std::endl;
        int signal = 0;
        sigwait(&stop_signals, &signal);
        sim.Stop();
    } catch (const std::exception& e) {
        std::cerr << "daduzo-sim: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
