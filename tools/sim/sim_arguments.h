#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "simulator.h"

// The daduzo-sim command line. Pure; the program prints the usage on error.
namespace daduzo::sim {

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Arguments {
    SimOptions options;
    bool help = false;
    bool version = false;
    // The many-desks pipeline: nats-server on this port and daduzo-bridge
    // between it and the AMI server; 0 when off.
    unsigned short nats_port = 0;
};

// Throws UsageError with a one-line reason.
Arguments ParseArguments(const std::vector<std::string>& args);

extern const char* const kUsage;

}  // namespace daduzo::sim
