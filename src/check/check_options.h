/*
 * Declares daduzo-check's parsed command line, the error thrown for a bad one, the parser and its
 * usage text.
 */
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace daduzo::check {

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct CheckOptions {
    std::filesystem::path config;  // empty: the usual place
    bool json = false;
    bool help = false;
    bool version = false;
    // Five seconds, matching the default that --wait's usage text gives.
    std::chrono::milliseconds listen{5000};
    std::string agent;
    std::optional<std::string> ami_host;
    std::uint16_t ami_port = 5038;
    std::string caller = "11987654321";
};

// Throws UsageError with a one-line reason.
CheckOptions ParseCheckOptions(const std::vector<std::string>& args);

extern const char* const kCheckUsage;

}  // namespace daduzo::check
