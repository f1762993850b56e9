#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "server/server_options.h"

// The admin commands of daduzo-server (agent add, queues, password, remove;
// pause add, remove; import; list) run on the database file, which a running
// server may be using at the same time.
namespace daduzo::server {

struct AdminIo {
    std::ostream& out;
    std::ostream& err;
    // The new password for `code`, or nullopt after saying on `err` why there
    // is none.
    std::function<std::optional<std::string>(const std::string& code)> password;
};

// Returns the exit code: 0, or 1 after a message on io.err.
int RunAdminCommand(const std::string& db_path, const AdminCommand& command, AdminIo& io);

}  // namespace daduzo::server
