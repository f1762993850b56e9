/*
 * Builds the text of a NATS server's authorization block. Each workstation's user may subscribe
 * only to the subjects of its desk and agents and may publish nothing. The bridge's user may
 * publish under daduzo. and subscribe to nothing. Names and passwords are written quoted and
 * rejected when they could break the quoting, and the subscribe list wraps so lines stay within 92
 * columns.
 */
#include "bridge/broker_users.h"

#include <algorithm>
#include <stdexcept>

#include "ami/ami_subjects.h"
#include "ami/bridge_status.h"

namespace daduzo {

namespace {

// Throws std::invalid_argument for an empty user or for a quote, backslash, control character
// below 0x20 or DEL in either field; an empty password is accepted.
std::string Quoted(std::string_view what, std::string_view text) {
    if (what == "user" && text.empty()) throw std::invalid_argument("empty NATS user name");
    for (const char c : text) {
        if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            throw std::invalid_argument("a NATS " + std::string(what) +
                                        " cannot hold quotes, backslashes or control characters");
        }
    }
    return '"' + std::string(text) + '"';
}

// Appends only entries not already present, keeping first-seen order.
void AddNew(std::vector<std::string>& to, const std::vector<std::string>& from) {
    for (const std::string& s : from) {
        if (std::find(to.begin(), to.end(), s) == to.end()) to.push_back(s);
    }
}

}  // namespace

std::vector<std::string> WorkstationSubjects(const AgentState& desk,
                                             const std::vector<std::string>& agent_codes) {
    // Only the extension and channel are copied, so these subjects belong to the place and not to
    // any agent.
    AgentState place;
    place.Ramal = desk.Ramal;
    place.Canal = desk.Canal;
    std::vector<std::string> subjects = SubjectsOfAgent(place);
    for (const std::string& code : agent_codes) {
        AgentState agent;
        agent.CodAgente = code;
        AddNew(subjects, SubjectsOfAgent(agent));
    }
    // The subjects every desk reads last, where a reader looks for them.
    std::erase(subjects, std::string(kQueueSubject));
    std::erase(subjects, std::string(kBridgeSubject));
    subjects.emplace_back(kQueueSubject);
    subjects.emplace_back(kBridgeSubject);
    return subjects;
}

std::string WorkstationUser(std::string_view user, std::string_view password,
                            const std::vector<std::string>& subjects) {
    constexpr std::string_view kIndent = "                     ";  // under the first subject
    const std::string quoted_user = Quoted("user", user);
    const std::string quoted_password = Quoted("password", password);
    std::string out = "    { user: " + quoted_user + ", password: " + quoted_password +
                      ",\n      permissions: { publish: { deny: \">\" },\n"
                      "                     subscribe: [";
    // 21 spaces of indent plus the 12 characters of "subscribe: [" put the first item at column
    // 33.
    std::size_t column = kIndent.size() + 12;
    for (std::size_t i = 0; i < subjects.size(); ++i) {
        const std::string item = '"' + subjects[i] + '"' + (i + 1 < subjects.size() ? "," : "");
        // The first item never wraps. Example: at column 80, a 14-character item would reach 95
        // (over 92), so it starts a new line at column 33.
        if (i > 0 && column + 1 + item.size() > 92) {
            out += '\n';
            out += kIndent;
            out += "            ";
            column = kIndent.size() + 12;
        } else if (i > 0) {
            out += ' ';
            ++column;
        }
        out += item;
        column += item.size();
    }
    return out + "] } }\n";
}

std::string BridgeUser(std::string_view user, std::string_view password) {
    const std::string quoted_user = Quoted("user", user);
    const std::string quoted_password = Quoted("password", password);
    return "    { user: " + quoted_user + ", password: " + quoted_password +
           ",\n      permissions: { publish: \"daduzo.>\", subscribe: { deny: \">\" } } }\n";
}

// The entries are joined exactly as given; each must already end in a newline, as WorkstationUser
// and BridgeUser do.
std::string AuthorizationBlock(const std::vector<std::string>& users) {
    std::string out = "authorization {\n  users = [\n";
    for (const std::string& u : users) out += u;
    return out + "  ]\n}\n";
}

}  // namespace daduzo
