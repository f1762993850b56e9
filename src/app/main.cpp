// daduzo: the call-centre agent's desktop companion. Its one argument is a
// telephone link, and its only input file is config.ini in the working
// directory. The command line is read before Qt starts, so that --help and
// --version need no display.
#include <iostream>

#include "app/program.h"
#include "core/command_line.h"
#include "daduzo_version.h"

int main(int argc, char** argv) {
    daduzo::CommandLine line;
    try {
        line = daduzo::ParseCommandLine({argv + 1, argv + argc});
    } catch (const daduzo::CommandLineError& e) {
        std::cerr << "daduzo: " << e.what() << " (try --help)\n";
        return 2;
    }
    if (line.help) {
        std::cout << daduzo::ProgramUsage();
        return 0;
    }
    if (line.version) {
        std::cout << "daduzo " DADUZO_VERSION "\n";
        return 0;
    }
    return daduzo::RunDaduzo(argv[0], line.link);
}
