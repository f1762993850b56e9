#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "server/directory.h"
#include "server/provisioning.h"

// The CSV file of `daduzo-server import`: UTF-8, one row a line, fields
// separated by "," and optionally enclosed in double quotes ("" inside for a
// quote). Two kinds of rows:
//
//   agent,CODE,NAME,PASSWORD[,QUEUES]    QUEUES: queue names joined by "|"
//   pause,ID,TEXT
//
// Blank lines, lines starting with "#" and rows whose first field is "kind"
// (a header) are skipped. An agent or pause that exists is replaced.
//
// Pure: reads text, checks every row, names each bad one by its line number.
namespace daduzo::server {

struct ImportRows {
    struct Agent {
        int line = 0;
        AgentRecord agent;
        std::string password;  // in clear, to be hashed before it is stored
    };
    std::vector<Agent> agents;
    std::vector<ImportPlan::Pause> pauses;
    std::vector<std::string> problems;  // "line 3: ...", in line order
};

ImportRows ReadImportCsv(std::string_view text);

// One line's fields; false for an unterminated quote or text after a closing one.
bool SplitCsvLine(std::string_view line, std::vector<std::string>& fields);

}  // namespace daduzo::server
