#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "server/ami_message.h"

namespace daduzo::testing {

// A transcript captured from the real Asterisk by the server's AMI user:
// sections "## events <step>" (what arrived while the step was done) and
// "## lists <step>" (the status lists read right after it), each a run of
// messages ended by a blank line.
struct TranscriptSection {
    std::string kind;  // "events" or "lists"
    std::string step;
    std::vector<server::AmiMessage> messages;
};

inline std::vector<TranscriptSection> ReadTranscript(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<TranscriptSection> sections;
    std::string line, message;
    auto flush = [&] {
        if (!message.empty() && !sections.empty()) {
            sections.back().messages.push_back(server::AmiMessage::FromText(message));
        }
        message.clear();
    };
    while (std::getline(in, line)) {
        if (line.starts_with("## ")) {
            flush();
            const auto space = line.find(' ', 3);
            sections.push_back({line.substr(3, space - 3), line.substr(space + 1), {}});
        } else if (line.empty()) {
            flush();
        } else {
            message += line + "\n";
        }
    }
    flush();
    return sections;
}

}  // namespace daduzo::testing
