// daduzo-server: the call-centre web service of the desks, on a stock
// Asterisk; or, with a command word, one change to its database.
#include <iostream>
#include <string>
#include <vector>

#include "server/admin_cli.h"
#include "server/server_options.h"
#include "server/terminal_password.h"

namespace {

using namespace daduzo::server;

// Serve mode comes with the web front and the AMI side.
int Serve(const CommandLine&) {
    std::cerr << "daduzo-server: this build has the admin commands only\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    CommandLine command_line;
    try {
        command_line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& e) {
        std::cerr << "daduzo-server: " << e.what() << "\n" << kServerUsage;
        return 2;
    }
    if (command_line.help) {
        std::cout << kServerUsage;
        return 0;
    }
    if (command_line.version) {
        std::cout << "daduzo-server " << DADUZO_VERSION << "\n";
        return 0;
    }
    if (command_line.admin) {
        AdminIo io{std::cout, std::cerr, [](const std::string& code) {
                       return AgentPasswordFromEnvironmentOrTerminal(code, std::cerr);
                   }};
        return RunAdminCommand(command_line.db, *command_line.admin, io);
    }
    return Serve(command_line);
}
