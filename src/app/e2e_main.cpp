// daduzo-e2e: the program as the end-to-end tests run it. Identical to daduzo
// but for one thing: the AMI port comes from DADUZO_E2E_AMI_PORT, so a test can
// point it at a loopback server on an ephemeral port. Built only with the
// tests and never installed.
#include <cstdlib>
#include <iostream>
#include <string>

#include "app/program.h"

int main(int argc, char** argv) {
    daduzo::ProgramOptions options;
    if (const char* port = std::getenv("DADUZO_E2E_AMI_PORT")) {
        const int value = std::atoi(port);
        if (value <= 0 || value > 65535) {
            std::cerr << "daduzo-e2e: DADUZO_E2E_AMI_PORT must be a port number\n";
            return 2;
        }
        options.ami_port = static_cast<std::uint16_t>(value);
    }
    return daduzo::RunDaduzo(argc, argv, options);
}
