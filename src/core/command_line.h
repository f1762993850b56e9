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
};

// The arguments after the program's name. Throws CommandLineError with a
// one-line reason ("unknown option --x").
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The --help text: the options and every config.ini key.
std::string ProgramUsage();

}  // namespace daduzo
