#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ami/ami_rules.h"
#include "core/agent_state.h"
#include "core/text.h"

// The AMI framing and rules written the plain way, as a yardstick for the fast
// ones: tests and fuzz targets compare against it, the benchmark measures it.
// Header-only so that fuzz targets and benchmarks can use it without gtest.
namespace daduzo::testing {

// The text in marked form, as the framer keeps it: CR as "|_", LF as "|#".
inline std::string ReferenceMarked(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\r')
            out += "|_";
        else if (c == '\n')
            out += "|#";
        else
            out += c;
    }
    return out;
}

// Marks the whole block into `buffer` and cuts every complete message off its
// front.
inline std::vector<std::string> ReferenceFeed(std::string_view block, std::string& buffer) {
    buffer += ReferenceMarked(block);
    std::vector<std::string> messages;
    for (std::size_t p; (p = buffer.find("|_|#|_|#")) != std::string::npos;) {
        messages.push_back(buffer.substr(0, p));
        buffer.erase(0, p + 8);
    }
    return messages;
}

// Lowers the message and the state's values and searches each needle in rule
// order.
inline int ReferenceRule(const std::string& message, const AgentState& state) {
    AgentState s;
    s.Ramal = text::AsciiLower(state.Ramal);
    s.CodAgente = text::AsciiLower(state.CodAgente);
    s.Canal = state.Canal;
    const std::string low = text::AsciiLower(message);
    const auto has = [&](const std::string& n) { return low.find(n) != std::string::npos; };
    const std::string ue = "userevent: daduzoupdate", dsc = "event: devicestatechange";
    const std::string cid = "calleridnum: " + s.Ramal;
    if (message.find("Ping: Pong") != std::string::npos) return 0;
    if (has(ue) && has("header1: " + s.Ramal)) return 1;
    if (has(ue) && has("header1: fila")) return 2;
    if (has("event: extensionstatus") && has("exten: " + s.Ramal)) return 3;
    if (has(dsc) && has("device: local/" + s.CodAgente)) return 4;
    if (has("event: hangup") && has("channel: " + text::AsciiLower(s.Canal))) return 5;
    if (has(dsc) && has(s.CodAgente + "@agentes") && has("device: queue:")) return 6;
    if (has(cid) && has("appdata: " + s.CodAgente) && has("application: agentlogin")) return 7;
    if (has("event: dialend") && has(cid) && has("channel: local/" + s.CodAgente)) return 8;
    if (has("event: newconnectedline") && has(cid)) return 9;
    if (has(dsc) && has("device: queue:")) return 10;
    return AmiRules::kNoRule;
}

}  // namespace daduzo::testing
