// daduzo-e2e: the program as the end-to-end tests run it. Identical to daduzo
// but for the AMI address: the port comes from DADUZO_E2E_AMI_PORT and the host
// from DADUZO_E2E_AMI_HOST (instead of Serv, which may then carry the web
// service's port), so a test can point it at loopback servers on ephemeral
// ports. Built only with the tests and never installed.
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
    if (const char* host = std::getenv("DADUZO_E2E_AMI_HOST")) {
        if (*host == '\0') {
            std::cerr << "daduzo-e2e: DADUZO_E2E_AMI_HOST must not be empty\n";
            return 2;
        }
        options.ami_host = host;
    }
    return daduzo::RunDaduzo(argc, argv, options);
}
