#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/allow_list.h"

// daduzo-server's command line: serve mode, or one admin command on the
// database. Parsing is pure (no environment, no files, no exit), so that it is
// tested as a table; main.cpp acts on the result.
namespace daduzo::server {

// A bad command line; the message says what is wrong, in one line.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct ServeOptions {
    std::string listen_host;
    std::uint16_t listen_port = 0;  // 0: any free port (tests)
    std::string ami_host;
    std::uint16_t ami_port = 5038;
    std::string ami_user;
    AllowList allow = AllowList::Loopback();
    std::string phone = "PJSIP/{ramal}";
    std::string ami_secret_file;  // empty: the secret is DADUZO_AMI_SECRET
};

struct AdminCommand {
    enum class Kind {
        kAgentAdd,
        kAgentQueues,
        kAgentPassword,
        kAgentRemove,
        kPauseAdd,
        kPauseRemove,
        kImport,
        kList
    };
    Kind kind = Kind::kList;
    std::string code;                 // agent commands
    std::string name;                 // agent add
    std::vector<std::string> queues;  // agent add, agent queues
    int pause_id = 0;                 // pause add, pause remove
    std::string text;                 // pause add
    std::string file;                 // import
};

struct CommandLine {
    bool help = false;
    bool version = false;
    std::string db;
    std::optional<AdminCommand> admin;  // none: serve mode
    ServeOptions serve;
};

// Throws UsageError.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// "HOST:PORT" or "[V6]:PORT"; a missing port is `default_port` when given.
std::optional<std::pair<std::string, std::uint16_t>> ParseHostPort(
    const std::string& text, std::optional<std::uint16_t> default_port);

extern const char* const kServerUsage;

}  // namespace daduzo::server
