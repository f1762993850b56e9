#pragma once

#include <stdexcept>
#include <string>
#include <vector>

// The desktop program's command line, read before anything else starts (no
// window, no display, no file touched). Pure.
namespace daduzo {

struct CommandLineError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct CommandLine {
    bool help = false;
    bool version = false;
    // A telephone link for the desk (empty: none). Any word that starts with
    // a URI scheme is taken: the desk itself tells what it cannot dial.
    std::string link;
};

// The arguments after the program's name. Throws CommandLineError with a
// one-line reason ("unknown option --x", "one link at a time").
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The --help text: the options and every config.ini key.
std::string ProgramUsage();

}  // namespace daduzo
